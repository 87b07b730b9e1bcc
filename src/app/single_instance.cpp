#include "app/single_instance.h"

#include "base/failure.h"

#include <QDir>
#include <QLocalSocket>

#include <iostream>
#include <stdexcept>

#include <unistd.h>

OnlyInstance::OnlyInstance()
{
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *asking = server.nextPendingConnection())
            asking->deleteLater();
        if (on_activate)
            guarded("another start", on_activate);
    });
}

QStringList instance_places(const QProcessEnvironment &environment)
{
    QString name = QStringLiteral("jolking-dorvel-%1").arg(::getuid());
    QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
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
    auto instance = std::make_unique<OnlyInstance>();
    QStringList problems;
    for (const QString &path : places) {
        // Listening first: of two starts at the same time, only one can bind the name.
        bool listening = instance->server.listen(path);
        if (!listening && instance->server.serverError() == QAbstractSocket::AddressInUseError) {
            // The connection itself is the request to come forward.
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(1000))
                return nullptr;
            QLocalServer::removeServer(path);
            listening = instance->server.listen(path);
        }
        if (listening) {
            if (!problems.isEmpty())
                std::cerr << "Jolking Dorvel cannot listen at " << problems.join("; ").toStdString()
                          << "; it listens at " << path.toStdString() << " instead" << std::endl;
            return instance;
        }
        problems << QStringLiteral("%1 (%2)").arg(path, instance->server.errorString());
    }
    throw std::runtime_error(
        "Jolking Dorvel cannot tell whether it runs already: it cannot listen at "
        + problems.join("; ").toStdString());
}

std::unique_ptr<OnlyInstance> claim_only_instance_of_this_session()
{
    try {
        return claim_only_instance(instance_places(QProcessEnvironment::systemEnvironment()));
    } catch (const std::runtime_error &error) {
        std::cerr << error.what() << std::endl;
        end_process(EXIT_FAILURE);
    }
}
