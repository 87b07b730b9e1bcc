#include "speech/tool_run.h"

#include "base/failure.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

#ifdef Q_OS_LINUX
constexpr int TIMED_OUT = 124; // timeout's status once its limit has passed

// Seconds as timeout reads them. It takes 0 for no limit, so the shortest is a millisecond.
QString timeout_seconds(milliseconds span)
{
    return QString::number(double(std::max<qint64>(span.count(), 1)) / 1000.0, 'f', 3);
}
#endif

std::mutex given_up_lock;
std::set<qint64> given_up;

void mark_given_up(qint64 group, bool given)
{
    std::lock_guard lock(given_up_lock);
    if (given)
        given_up.insert(group);
    else
        given_up.erase(group);
}

// The group's id names no other group while one of its members lives.
void end_leftovers(qint64 group, milliseconds grace)
{
    const QDeadlineTimer deadline(grace);
    ::kill(-pid_t(group), SIGTERM);
    while (::kill(-pid_t(group), 0) == 0) {
        if (deadline.hasExpired()) {
            ::kill(-pid_t(group), SIGKILL);
            return;
        }
        QThread::msleep(10);
    }
}

} // namespace

milliseconds tool_time_limit(double planned_seconds)
{
    return milliseconds(std::llround(std::max(20.0, 3.0 * planned_seconds) * 1000.0));
}

ToolRun::ToolRun(const SpeechCommand &command, const ToolLimits &limits, bool read_output)
    : command(command)
    , limits(limits)
{
    tool.setProcessChannelMode(
        read_output ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setChildProcessModifier([] { ::setpgid(0, 0); });
}

int ToolRun::ms_left() const
{
    return int(std::clamp<qint64>(limit.remainingTime(), 0, INT_MAX));
}

ToolRun::~ToolRun()
{
    if (tool.state() != QProcess::NotRunning)
        finish(true);
}

std::optional<QString> ToolRun::start()
{
    const auto cannot = [&](const QString &why) {
        return QStringLiteral("Cannot start %1: %2").arg(command.program, why);
    };
    for (const QString &part : QStringList(command.program) + command.arguments) {
        if (part.contains(QChar(0)))
            return cannot(QStringLiteral("an argument holds a NUL character"));
    }
    // Looked for here, not by timeout: a missing tool gets this program's own line.
    if (::access(QFile::encodeName(command.program).constData(), X_OK) != 0)
        return cannot(system_message(errno));
    limit = QDeadlineTimer(limits.run_limit);
#ifdef Q_OS_LINUX
    tool.start(QStringLiteral("/usr/bin/timeout"),
        QStringList { QStringLiteral("--kill-after=") + timeout_seconds(limits.grace),
            timeout_seconds(limits.run_limit), command.program }
            + command.arguments);
#else
    tool.start(command.program, command.arguments);
#endif
    if (!tool.waitForStarted(-1))
        return cannot(tool.errorString());
    group = tool.processId();
    return std::nullopt;
}

std::optional<QString> ToolRun::finish(bool stop_now)
{
    if (group <= 0)
        return std::nullopt; // never started: no group to signal
    bool stopped
        = tool.state() != QProcess::NotRunning && (stop_now || !tool.waitForFinished(ms_left()));
    bool killed = false;
    if (stopped) {
        mark_given_up(group, true);
#ifdef Q_OS_LINUX
        // At the limit timeout asks the group to stop itself. Once signalled, timeout would send
        // SIGKILL at its own limit, without the grace: only a run stopped early is asked here.
        if (stop_now)
#endif
            ::kill(-pid_t(group), SIGTERM);
        killed = !tool.waitForFinished(int(limits.grace.count()));
        if (killed) {
            ::kill(-pid_t(group), SIGKILL);
            tool.waitForFinished(-1);
        }
        mark_given_up(group, false);
        ::kill(-pid_t(group), SIGKILL); // the tool's own children go with it
    } else {
        end_leftovers(group, limits.grace);
    }
    const bool crashed = tool.exitStatus() == QProcess::CrashExit;
    const int status = tool.exitCode(); // the signal's number when it crashed
#ifdef Q_OS_LINUX
    // Timeout's limit (its status 124) came just before ours; a tool's own 124 earlier is not that.
    stopped = stopped || (!crashed && status == TIMED_OUT && limit.hasExpired());
#endif
    // Or its SIGKILL came before ours.
    killed = killed || (stopped && crashed && status == SIGKILL);
    if (stopped)
        return QStringLiteral("Speech tool %1 stopped: still running after %2 s%3")
            .arg(command.program)
            .arg(double(limits.run_limit.count()) / 1000.0)
            .arg(killed ? QStringLiteral(", killed when it did not end") : QString());
    if (crashed) {
        const char *name = ::strsignal(status);
        return QStringLiteral("Speech tool %1 failed: ended by signal %2 (%3)")
            .arg(command.program)
            .arg(status)
            .arg(QString::fromLocal8Bit(name ? name : "unknown"));
    }
    if (status != 0)
        return QStringLiteral("Speech tool %1 failed: exit status %2")
            .arg(command.program)
            .arg(status);
    return std::nullopt;
}

std::optional<QString> run_and_wait(const SpeechCommand &command, const ToolLimits &limits)
{
    ToolRun run(command, limits);
    if (auto failure = run.start())
        return failure;
    return run.finish();
}

void end_given_up_tools()
{
    std::lock_guard lock(given_up_lock);
    for (const qint64 group : given_up)
        ::kill(-pid_t(group), SIGKILL);
}
