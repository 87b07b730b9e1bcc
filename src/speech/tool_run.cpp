#include "speech/tool_run.h"

#include "speech/tool_reaper.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/syscall.h>
#endif

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QString system_message(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Runs the watchdog has sent SIGTERM to and not yet reaped. A pid leaves the set before it is
// reaped, so every pid in it still names our own child.
std::mutex given_up_lock;
std::set<pid_t> given_up;

// A descriptor that becomes readable when the child exits, where the system has one.
int open_exit_descriptor(pid_t pid)
{
#if defined(__linux__) && defined(SYS_pidfd_open)
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until the child has exited or the deadline has passed, without reaping it. Returns
// whether it has exited. Where no exit descriptor exists it looks every 10 ms.
bool wait_for_exit(pid_t pid, int exit_fd, Clock::time_point deadline)
{
    for (;;) {
        siginfo_t info {};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            return true;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds(0))
            return false;
        if (exit_fd >= 0) {
            pollfd ready { exit_fd, POLLIN, 0 };
            ::poll(&ready, 1, int(std::min<milliseconds::rep>(left.count(), 1 << 30)));
        } else {
            std::this_thread::sleep_for(std::min(left, milliseconds(10)));
        }
    }
}

// Reaps the child; the status as waitpid gives it, or the errno when it cannot.
std::pair<int, int> reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return { 0, errno };
    }
    return { status, 0 };
}

// Once the tool has been reaped, whatever is left of its group, which was asked to end, has
// the grace to do so and is then killed. The group's id cannot name another group while one of
// its members lives, as the reaper also relies on.
void end_leftovers(pid_t group, milliseconds grace)
{
    const auto deadline = Clock::now() + grace;
    while (::kill(-group, 0) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(-group, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

QString describe_end(const QString &program, int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char *name = ::strsignal(signal);
        return QStringLiteral("Speech tool %1 failed: ended by signal %2 (%3)")
            .arg(program)
            .arg(signal)
            .arg(QString::fromLocal8Bit(name ? name : "unknown"));
    }
    return QStringLiteral("Speech tool %1 failed: exit status %2")
        .arg(program)
        .arg(WEXITSTATUS(status));
}

} // namespace

milliseconds tool_time_limit(double planned_seconds)
{
    const double seconds = std::max(20.0, 3.0 * planned_seconds);
    return milliseconds(std::llround(seconds * 1000.0));
}

std::variant<StartedTool, QString> start_tool(
    const SpeechCommand &command, milliseconds run_limit, const posix_spawn_file_actions_t *actions)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(command.arguments.size() + 1);
    encoded.push_back(command.program.toUtf8());
    for (const QString &argument : command.arguments)
        encoded.push_back(argument.toUtf8());
    for (const QByteArray &argument : encoded) {
        if (argument.contains('\0'))
            return QStringLiteral("Cannot start %1: an argument holds a NUL character")
                .arg(command.program);
    }
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, led by the tool
    StartedTool tool;
    tool.started = Clock::now();
    const WatchedStart start = spawn_watched(
        [&](pid_t &group) {
            return ::posix_spawn(&group, argv[0], actions, &attributes, argv.data(), environ);
        },
        tool.pid, tool.started, run_limit);
    ::posix_spawnattr_destroy(&attributes);
    if (start.spawn_error != 0)
        return QStringLiteral("Cannot start %1: %2")
            .arg(command.program, system_message(start.spawn_error));
    if (start.reaper_error != 0) {
        // Never a tool without the reaper: this one goes at once.
        ::kill(-tool.pid, SIGKILL);
        reap(tool.pid);
        return QStringLiteral("Cannot start %1: %2")
            .arg(command.program, system_message(start.reaper_error));
    }
    tool.exit_fd = open_exit_descriptor(tool.pid);
    return tool;
}

std::optional<QString> wait_for_tool(
    const StartedTool &tool, const QString &program, const ToolLimits &limits)
{
    const pid_t pid = tool.pid;
    std::optional<QString> stopped;
    if (!wait_for_exit(pid, tool.exit_fd, tool.started + limits.run_limit)) {
        {
            std::lock_guard lock(given_up_lock);
            given_up.insert(pid);
            ::kill(-pid, SIGTERM);
        }
        bool killed = false;
        if (!wait_for_exit(pid, tool.exit_fd, Clock::now() + limits.grace))
            killed = true;
        const double limit_seconds = double(limits.run_limit.count()) / 1000.0;
        stopped = QStringLiteral("Speech tool %1 stopped: still running after %2 s%3")
                      .arg(program)
                      .arg(limit_seconds)
                      .arg(killed ? QStringLiteral(", killed when it did not end") : QString());
    }
    {
        // Out of the set before it is reaped: its pid may be reused once it is. Until then the
        // tool, a zombie at worst, holds its group's id, so the group can be signalled safely.
        std::lock_guard lock(given_up_lock);
        given_up.erase(pid);
        if (stopped)
            ::kill(-pid, SIGKILL); // the tool's own children go with it
        else
            ::kill(-pid, SIGTERM); // what the tool started and left behind, if anything
    }
    const auto [status, wait_error] = reap(pid);
    if (tool.exit_fd >= 0)
        ::close(tool.exit_fd);
    if (!stopped)
        end_leftovers(pid, limits.grace);
    forget_tool_group(pid);
    if (wait_error != 0)
        return QStringLiteral("Cannot wait for %1: %2").arg(program, system_message(wait_error));
    if (stopped)
        return stopped;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    return describe_end(program, status);
}

std::optional<QString> run_and_wait(const SpeechCommand &command, const ToolLimits &limits)
{
    auto started = start_tool(command, limits.run_limit);
    if (const QString *failure = std::get_if<QString>(&started))
        return *failure;
    return wait_for_tool(std::get<StartedTool>(started), command.program, limits);
}

void end_given_up_tools()
{
    std::lock_guard lock(given_up_lock);
    for (const pid_t pid : given_up)
        ::kill(-pid, SIGKILL);
}
