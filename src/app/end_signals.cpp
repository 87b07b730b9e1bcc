#include "app/end_signals.h"

#include "base/failure.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int END_SIGNALS[] { SIGTERM, SIGINT, SIGHUP };

// The handler's only work is one byte down this pipe: the event loop does the rest.
int signal_pipe[2] { -1, -1 };
pid_t owner = 0;
std::atomic<bool> asked { false };

void end_now(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void on_signal(int signal)
{
    const int saved = errno;
    if (::getpid() != owner || asked.exchange(true)) {
        end_now(signal);
    } else {
        const char byte = char(signal);
        if (::write(signal_pipe[1], &byte, 1) != 1)
            end_now(signal);
    }
    errno = saved;
}

} // namespace

void on_end_signals(QObject *context, std::function<void()> last_words)
{
    if (::pipe(signal_pipe) != 0)
        return; // the signals keep ending the program at once, as they always did
    for (const int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    owner = ::getpid();
    auto *readable = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(
        readable, &QSocketNotifier::activated, context, [last_words = std::move(last_words)] {
            char byte = 0;
            if (::read(signal_pipe[0], &byte, 1) != 1)
                return;
            guarded("ending", last_words);
            end_now(int(byte));
        });
    struct sigaction action
    {
    };
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : END_SIGNALS) {
        // A signal the program was started ignoring (nohup's SIGHUP) stays ignored.
        struct sigaction before
        {
        };
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}
