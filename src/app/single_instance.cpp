#include "app/single_instance.h"

#include "app/data_places.h"
#include "base/failure.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString INTERFACE = QStringLiteral("org.freedesktop.Application");
const QString ACTIVATE = QStringLiteral("Activate");
const QByteArray ACTIVATE_LINE = "activate\n";
constexpr int ANSWER_MS = 1000;

// Answers Activate on the bus. Called on the bus's own thread: the work goes to the UI thread.
class ActivateObject : public QDBusVirtualObject
{
public:
    explicit ActivateObject(OnlyInstance *owner)
        : QDBusVirtualObject(owner)
        , owner(owner)
    { }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != INTERFACE || message.member() != ACTIVATE)
            return false;
        QMetaObject::invokeMethod(
            owner, [owner = owner] { owner->activate(); }, Qt::QueuedConnection);
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.Application\">"
                              "<method name=\"Activate\">"
                              "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>"
                              "</method></interface>");
    }

private:
    OnlyInstance *owner;
};

enum class BusClaim { owned, taken, failed };

BusClaim claim_on_bus(QDBusConnection bus, OnlyInstance *instance)
{
    if (!bus.isConnected() || bus.interface() == nullptr)
        return BusClaim::failed;
    // The object is there before the name, so whoever sees the name can call it.
    if (!bus.registerVirtualObject(
            QString::fromLatin1(INSTANCE_PATH), new ActivateObject(instance)))
        return BusClaim::failed;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = bus.interface()->registerService(QString::fromLatin1(INSTANCE_SERVICE),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return BusClaim::owned;
    bus.unregisterObject(QString::fromLatin1(INSTANCE_PATH));
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return BusClaim::taken;
    return BusClaim::failed;
}

void activate_on_bus(QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(INSTANCE_SERVICE),
        QString::fromLatin1(INSTANCE_PATH), INTERFACE, ACTIVATE);
    call << QVariantMap();
    const QDBusMessage answer = bus.call(call, QDBus::Block, ANSWER_MS);
    if (answer.type() == QDBusMessage::ErrorMessage)
        std::cerr << "Jolking Dorvel is already running but did not come forward: "
                  << answer.errorMessage().toStdString() << std::endl;
}

QString socket_path(const QString &lock_folder)
{
    return QDir(lock_folder).filePath(QStringLiteral("instance.socket"));
}

// A local datagram socket's address; false when the path does not fit in one.
bool socket_address(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

void activate_through_socket(const QString &path)
{
    sockaddr_un address;
    if (!socket_address(path, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::sendto(fd, ACTIVATE_LINE.constData(), std::size_t(ACTIVATE_LINE.size()), MSG_DONTWAIT,
            reinterpret_cast<const sockaddr *>(&address), sizeof address)
        < 0)
        std::cerr << "Jolking Dorvel is already running but cannot be reached: "
                  << std::strerror(errno) << std::endl;
    ::close(fd);
}

// Takes the requests of later starts on a local datagram socket at path.
void listen_on_socket(const QString &path, OnlyInstance *instance)
{
    sockaddr_un address;
    if (!socket_address(path, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // A socket left by a copy that crashed is in the way; the lock says none runs now.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    auto *readable = new QSocketNotifier(fd, QSocketNotifier::Read, instance);
    QObject::connect(readable, &QSocketNotifier::activated, instance, [fd, instance] {
        char bytes[64];
        ssize_t got = 0;
        bool asked = false;
        while ((got = ::recv(fd, bytes, sizeof bytes, 0)) >= 0)
            asked = asked || QByteArray(bytes, got) == ACTIVATE_LINE;
        if (asked)
            instance->activate();
    });
}

// Without a bus: the lock is held for the process's life, and a local socket beside it takes
// the requests of later starts.
bool claim_with_lock(const QString &lock_folder, OnlyInstance *instance)
{
    if (lock_folder.isEmpty() || !QDir().mkpath(lock_folder))
        return true; // no way to tell: go on as the only one
    instance->lock
        = std::make_unique<QLockFile>(QDir(lock_folder).filePath(QStringLiteral("instance.lock")));
    if (instance->lock->tryLock(0)) {
        listen_on_socket(socket_path(lock_folder), instance);
        return true;
    }
    if (instance->lock->error() != QLockFile::LockFailedError)
        return true;
    activate_through_socket(socket_path(lock_folder));
    return false;
}

} // namespace

OnlyInstance::OnlyInstance() = default;
OnlyInstance::~OnlyInstance() = default;

void OnlyInstance::activate()
{
    if (on_activate)
        guarded("another start", on_activate);
}

std::unique_ptr<OnlyInstance> claim_only_instance(
    const QDBusConnection &bus, const QString &lock_folder)
{
    auto instance = std::make_unique<OnlyInstance>();
    bool first = true;
    switch (claim_on_bus(bus, instance.get())) {
    case BusClaim::owned:
        break;
    case BusClaim::taken:
        activate_on_bus(bus);
        first = false;
        break;
    case BusClaim::failed:
        first = claim_with_lock(lock_folder, instance.get());
        break;
    }
    return first ? std::move(instance) : nullptr;
}

std::unique_ptr<OnlyInstance> claim_only_instance_of_this_session()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString lock_folder = QDir::isAbsolutePath(runtime)
        ? QDir(runtime).filePath(QStringLiteral("jolking-dorvel"))
        : state_folder(environment);
    return claim_only_instance(QDBusConnection::sessionBus(), lock_folder);
}
