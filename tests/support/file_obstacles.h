#pragma once

// Ways to make a save fail that work even for the superuser, who can write into a read-only
// folder.

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

// While it lives, this process cannot grow a file past 8 bytes: a write stops part way, as on
// a full disk, without touching anything outside the test's own folder.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 8;
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved {};
};

// Makes a folder immutable while it lives: nothing can be created, removed or renamed in it,
// not even by the superuser. Not every file system has the flag.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(const QString &path)
    {
#ifdef __linux__
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
#else
        (void)path;
#endif
    }
    ~ImmutableFolder()
    {
#ifdef __linux__
        int flags = 0;
        if (set && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
#endif
    }
    ImmutableFolder(const ImmutableFolder &) = delete;
    ImmutableFolder &operator=(const ImmutableFolder &) = delete;
    bool set = false;

private:
    int fd = -1;
};

// A full disk, for real: a 16 kB in-memory file system mounted on a folder, filled to the last
// byte by fill(). Mounting needs the superuser with the right to mount, which a container may not
// grant: mounted tells.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder)
        : path(QFile::encodeName(folder))
    {
#ifdef __linux__
        mounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=16k") == 0;
#endif
    }
    // Fills what is left with a hidden file.
    void fill()
    {
        const int fd = ::open((path + "/.filler").constData(), O_WRONLY | O_CREAT, 0600);
        const char block[512] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) { }
        if (fd >= 0)
            ::close(fd);
    }
    ~FullDisk()
    {
#ifdef __linux__
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
#endif
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    bool mounted = false;

private:
    QByteArray path;
};

// Makes a FIFO at path (nothing may be there yet).
inline bool make_fifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Watches over code that must not wait on the FIFOs given: if it has not called in_time()
// within two seconds, the watcher opens each FIFO from both ends for a moment, which sets free a
// reader or a writer blocked in opening it, and in_time() then says false. So a test of code
// that would hang fails instead. The watcher waits on a condition, not a sleep: a test that
// passes is not slowed down.
class FifoWatch
{
public:
    explicit FifoWatch(std::vector<QByteArray> fifos)
        : watcher([this, fifos = std::move(fifos)] {
            std::unique_lock guard(lock);
            if (woken.wait_for(guard, std::chrono::seconds(2), [this] { return done; }))
                return;
            rescued = true;
            // Again and again until the watch ends: the code may open them more than once.
            do {
                for (const QByteArray &fifo : fifos) {
                    // A reader held open lets a blocked writer write; a writer opened and
                    // closed lets a blocked reader open and then read the end of the file.
                    held.push_back(::open(fifo.constData(), O_RDONLY | O_NONBLOCK));
                    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                    if (writer >= 0)
                        ::close(writer);
                }
            } while (
                !woken.wait_for(guard, std::chrono::milliseconds(100), [this] { return done; }));
        })
    { }
    ~FifoWatch() { in_time(); }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    // Ends the watch: true when nothing had to be set free.
    bool in_time()
    {
        if (watcher.joinable()) {
            {
                std::lock_guard guard(lock);
                done = true;
            }
            woken.notify_all();
            watcher.join();
            for (const int fd : held) {
                if (fd >= 0)
                    ::close(fd);
            }
        }
        return !rescued;
    }

private:
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    bool rescued = false;
    std::vector<int> held;
    std::thread watcher;
};
