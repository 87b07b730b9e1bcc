#include "speech/tool_reaper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the program tells the reaper: watch this group until this deadline (CLOCK_MONOTONIC, in
// nanoseconds), or, with a deadline of 0, forget it.
struct Record
{
    std::int64_t group;
    std::int64_t deadline;
};

// The groups the reaper can watch at once; the program starts no run beyond them.
constexpr std::size_t MOST_WATCHED = 64;

// The reaper's end of the connection, once it has settled in.
constexpr int REAPER_FD = 3;

std::int64_t monotonic_ns()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the first `count` slots of the table, dropping slot i by moving the last one into it.
void drop_slot(Record *table, std::size_t &count, std::size_t i)
{
    table[i] = table[--count];
}

// The reaper's whole life. It may be a fork of the threaded program, so only async-signal-safe
// calls and no heap. It listens until the program's end of the connection closes, which is
// how it sees the program go, whatever way it went; then each group it still watches may
// finish, but is killed once its deadline has passed.
[[noreturn]] void be_reaper(int connection, int highest_fd)
{
    // Out of the program's session and group: a terminal's hang-up or Ctrl+C, or a signal to
    // the program's group, must not take the reaper and leave the tools behind; nor must a
    // request to stop. Its own life is bounded by the deadlines it watches.
    ::setsid();
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    for (const int signal : { SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE })
        ::sigaction(signal, &ignore, nullptr);
    // Hold nothing of the program's: not its output, which a reader may read to the end, nor
    // its display connection, nor its copy of the connection's other end, which would keep
    // the reaper from ever seeing the program go.
    if (connection < REAPER_FD)
        connection = ::fcntl(connection, F_DUPFD, REAPER_FD);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < REAPER_FD; ++fd) {
        if (fd != null && (null < 0 || ::dup2(null, fd) < 0))
            ::close(fd);
    }
    if (connection != REAPER_FD && ::dup2(connection, REAPER_FD) < 0)
        ::_exit(1);
    for (int fd = REAPER_FD + 1; fd <= highest_fd; ++fd)
        ::close(fd);

    Record table[MOST_WATCHED];
    std::size_t count = 0;
    char bytes[sizeof(Record)];
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::read(REAPER_FD, bytes + have, sizeof bytes - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the program is gone
        have += std::size_t(got);
        if (have < sizeof bytes)
            continue;
        have = 0;
        Record record;
        std::memcpy(&record, bytes, sizeof record);
        if (record.group <= 1)
            continue; // no tool's group: -1 or 0 would signal far more than one
        std::size_t at = 0;
        while (at < count && table[at].group != record.group)
            ++at;
        if (record.deadline == 0) {
            if (at < count)
                drop_slot(table, count, at);
        } else if (at < count || count < MOST_WATCHED) {
            table[at] = record;
            count = std::max(count, at + 1);
        }
    }
    while (count > 0) {
        const std::int64_t now = monotonic_ns();
        std::int64_t next = now + 50000000;
        for (std::size_t i = count; i-- > 0;) {
            const pid_t group = pid_t(table[i].group);
            // A group has its id as long as one of its members lives, so it names no other.
            if (::kill(-group, 0) != 0) {
                drop_slot(table, count, i);
            } else if (table[i].deadline <= now) {
                ::kill(-group, SIGKILL);
                drop_slot(table, count, i);
            } else {
                next = std::min(next, table[i].deadline);
            }
        }
        if (count == 0)
            break;
        const std::int64_t nap = next - now;
        const timespec pause { time_t(nap / 1000000000), long(nap % 1000000000) };
        ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
}

// This process's side. The lock is held while the reaper is started or told and while a tool
// is spawned, so that no tool is spawned while a new connection still lacks FD_CLOEXEC.
std::mutex reaper_lock;
int reaper_fd = -1; // the program's end of the connection
pid_t reaper = -1;
pid_t reaper_owner = -1; // the process that started it: a fork has a copy of the connection
std::vector<Record> watched; // what the reaper was told to watch, for a reaper that replaces it

bool own_reaper()
{
    return reaper_fd >= 0 && reaper_owner == ::getpid();
}

// The copy of a connection that this process inherited from the one it was forked from, with
// the groups that one watches, which are none of this process's.
void drop_inherited()
{
    if (reaper_fd < 0 || reaper_owner == ::getpid())
        return;
    ::close(reaper_fd);
    reaper_fd = -1;
    reaper = -1;
    watched.clear();
}

bool send_record(const Record &record)
{
    // Writing to a reaper that has gone must be an error, not SIGPIPE, and the signal is not
    // ignored process-wide: the tools would inherit that across exec. Where send has no such
    // flag (macOS), the socket has SO_NOSIGPIPE.
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;
#else
    constexpr int flags = 0;
#endif
    const char *bytes = reinterpret_cast<const char *>(&record);
    std::size_t left = sizeof record;
    while (left > 0) {
        const ssize_t sent = ::send(reaper_fd, bytes, left, flags);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        left -= std::size_t(sent);
    }
    return true;
}

// Ends and reaps this process's reaper, if it has one, and closes the connection.
void end_reaper()
{
    if (reaper_fd >= 0)
        ::close(reaper_fd);
    if (reaper > 0 && reaper_owner == ::getpid()) {
        ::kill(reaper, SIGKILL); // it has gone already, or it can no longer be told
        while (::waitpid(reaper, nullptr, 0) < 0 && errno == EINTR) { }
    }
    reaper_fd = -1;
    reaper = -1;
}

// Starts a new reaper in place of this process's own, and tells it every group the old one
// watched; 0, or the errno.
int restart_reaper()
{
    end_reaper();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return errno;
    for (const int fd : ends)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(ends[1], SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    // The highest descriptor the reaper closes, found before the fork (sysconf and getrlimit
    // are not async-signal-safe); past 65535 it is not worth the reaper's time.
    rlimit files {};
    int highest_fd = 65535;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        highest_fd = int(std::min<rlim_t>(files.rlim_cur, 65536)) - 1;
    const pid_t started = ::fork();
    if (started == 0)
        be_reaper(ends[0], highest_fd);
    const int fork_error = errno;
    ::close(ends[0]);
    if (started < 0) {
        ::close(ends[1]);
        return fork_error;
    }
    reaper_fd = ends[1];
    reaper = started;
    reaper_owner = ::getpid();
    for (const Record &record : watched) {
        if (!send_record(record)) {
            const int error = errno;
            end_reaper();
            return error;
        }
    }
    return 0;
}

// The deadline on CLOCK_MONOTONIC, which the reaper reads, of a run started at `started` on
// the steady clock (not the same clock everywhere), saturating rather than overflowing; at
// least 1, since 0 means "forget".
std::int64_t monotonic_deadline(Clock::time_point started, std::chrono::milliseconds limit)
{
    using std::chrono::nanoseconds;
    const auto used = std::chrono::duration_cast<nanoseconds>(Clock::now() - started).count();
    const std::int64_t now = monotonic_ns();
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t limit_ms = std::max<std::int64_t>(limit.count(), 0);
    if (limit_ms > (most - now) / 1000000)
        return most;
    return std::max<std::int64_t>(now + limit_ms * 1000000 - used, 1);
}

} // namespace

bool start_tool_reaper()
{
    std::lock_guard lock(reaper_lock);
    drop_inherited();
    return own_reaper() || restart_reaper() == 0;
}

pid_t tool_reaper_pid()
{
    std::lock_guard lock(reaper_lock);
    return own_reaper() ? reaper : -1;
}

WatchedStart spawn_watched(const std::function<int(pid_t &)> &spawn, pid_t &group,
    Clock::time_point started, std::chrono::milliseconds run_limit)
{
    std::lock_guard lock(reaper_lock);
    drop_inherited();
    if (!own_reaper()) {
        if (const int error = restart_reaper())
            return { 0, error };
    }
    if (watched.size() >= MOST_WATCHED)
        return { 0, EAGAIN };
    watched.reserve(MOST_WATCHED); // nothing to throw between the spawn and the watch
    if (const int error = spawn(group))
        return { error, 0 };
    watched.push_back({ group, monotonic_deadline(started, run_limit) });
    // A reaper that was killed is seen here; its replacement is told of every group.
    if (!send_record(watched.back())) {
        if (const int error = restart_reaper()) {
            watched.pop_back();
            return { 0, error };
        }
    }
    return {};
}

void forget_tool_group(pid_t group)
{
    std::lock_guard lock(reaper_lock);
    const auto at = std::find_if(watched.begin(), watched.end(),
        [&](const Record &record) { return record.group == group; });
    if (at == watched.end())
        return;
    watched.erase(at);
    // Should the reaper have gone, the groups still running need a new one; none else does.
    if ((!own_reaper() || !send_record({ group, 0 })) && !watched.empty())
        restart_reaper();
}
