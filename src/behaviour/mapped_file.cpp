#include "behaviour/mapped_file.h"

#include "app/regular_file.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The jump out of the guarded work running on this thread, if any. Thread-local storage of the
// program itself, which a signal handler may read.
thread_local sigjmp_buf *guarded_jump = nullptr;
struct sigaction previous_bus_action
{
};

void on_bus_error(int signal, siginfo_t *info, void *)
{
    if (sigjmp_buf *jump = guarded_jump)
        siglongjmp(*jump, 1);
    // Not a guarded read: hand the signal back to whoever had it. A fault repeats when the
    // handler returns and meets that handler then; a signal sent by another process is raised
    // again for it.
    sigaction(signal, &previous_bus_action, nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

void install_bus_handler()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus_action);
}

QString system_error(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool run_guarded(void (*work)(void *), void *context)
{
    static std::once_flag installed;
    std::call_once(installed, install_bus_handler);
    // Guarded work may itself run guarded work: the outer jump is back in force afterwards.
    sigjmp_buf *const outer = guarded_jump;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        guarded_jump = outer;
        return false;
    }
    guarded_jump = &jump;
    work(context);
    guarded_jump = outer;
    return true;
}

std::unique_ptr<MappedFile> MappedFile::open(const QString &path, QString *error)
{
    const OpenedFile opened = open_regular_file(path, O_RDONLY);
    *error = opened.error;
    if (opened.fd < 0) {
        if (opened.missing)
            *error = QStringLiteral("cannot open it: no such file");
        return nullptr;
    }
    std::unique_ptr<MappedFile> mapped;
    if (opened.status.st_size > 0)
        mapped = map(opened.fd, std::size_t(opened.status.st_size), error);
    ::close(opened.fd); // the mapping keeps the file
    return mapped;
}

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::size_t length, QString *error)
{
    void *bytes = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) {
        *error = system_error("cannot map it");
        return nullptr;
    }
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const char *>(bytes), length));
}

MappedFile::MappedFile(const char *bytes_, std::size_t length_)
    : bytes(bytes_)
    , length(length_)
{ }

MappedFile::~MappedFile()
{
    munmap(const_cast<char *>(bytes), length);
}

void MappedFile::release(std::size_t offset, std::size_t count) const
{
    static const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t first = (offset + page - 1) / page * page;
    const std::size_t last = std::min(offset + count, length) / page * page;
    if (first < last)
        madvise(const_cast<char *>(bytes) + first, last - first, MADV_DONTNEED);
}
