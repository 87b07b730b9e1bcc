/*
 * Keeps one running copy per user and display by means of a file lock. claim_only_instance tries
 * the paths from instance_places in turn, and the copy that gets a lock holds it in an
 * OnlyInstance. A later start finds the lock held and writes to the file, which the first copy's
 * watcher reports as a request to come forward.
 */
#include "app/single_instance.h"

#include "base/failure.h"
#include "base/regular_file.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

OnlyInstance::OnlyInstance(const QString &place_, int fd_)
    : place(place_)
    , fd(fd_)
{
    if (!asks.addPath(place))
        std::cerr << "Jolking Dorvel cannot watch " << place.toStdString()
                  << ": a second start will not bring it forward" << std::endl;
    // on_activate is looked up at each request, so it may be set after construction.
    connect(&asks, &QFileSystemWatcher::fileChanged, this, [this] {
        if (on_activate)
            guarded("another start", on_activate);
    });
}

// Closing the descriptor gives up the lock. The file stays, which does no harm: the lock counts,
// not the file's existence.
OnlyInstance::~OnlyInstance()
{
    ::close(fd);
}

QStringList instance_places(const QProcessEnvironment &environment)
{
    QString name = QStringLiteral("jolking-dorvel-%1").arg(::getuid());
    QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // With uid 1000 and WAYLAND_DISPLAY=/run/user/1000/wayland-0, the name becomes
    // "jolking-dorvel-1000-wayland-0".
    if (display.isEmpty())
        display = environment.value(QStringLiteral("DISPLAY"));
    // A display may be named by a path (Wayland's, XQuartz's): its last part names it.
    if (!display.isEmpty())
        name += u'-' + display.section(u'/', -1);
    QStringList places;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime))
        places << QDir(runtime).filePath(name);
    places << QDir(QDir::tempPath()).absoluteFilePath(name);
    return places;
}

std::unique_ptr<OnlyInstance> claim_only_instance(const QStringList &places)
{
    QStringList problems;
    for (const QString &path : places) {
        const OpenedFile file = open_regular_file(path, O_RDWR | O_CREAT);
        if (file.fd >= 0 && ::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
            if (!problems.isEmpty())
                std::cerr << "Jolking Dorvel cannot lock " << problems.join("; ").toStdString()
                          << "; it locks " << path.toStdString() << " instead" << std::endl;
            return std::make_unique<OnlyInstance>(path, file.fd);
        }
        QString problem = file.error;
        if (file.fd >= 0) {
            // Saved at once, because the write and close below may change errno.
            const int lock_error = errno;
            // Held by the running copy: the line written is the request to come forward.
            if (lock_error == EWOULDBLOCK && ::write(file.fd, "\n", 1) != 1)
                std::cerr << "Jolking Dorvel runs already but cannot be asked to come forward: "
                          << path.toStdString() << ": " << std::strerror(errno) << std::endl;
            ::close(file.fd);
            // Trying the next place here could lock a different file and start a second copy.
            if (lock_error == EWOULDBLOCK)
                return nullptr;
            problem = "cannot lock it: " + QString::fromLocal8Bit(std::strerror(lock_error));
        }
        problems << QStringLiteral("%1 (%2)").arg(path, problem);
    }
    throw std::runtime_error("Jolking Dorvel cannot tell whether it runs already: it cannot lock "
        + problems.join("; ").toStdString());
}
