#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <stdexcept>

QByteArray format_settings(qint64 min_interval, qint64 max_interval)
{
    return "{\"min_interval\": " + QByteArray::number(min_interval)
        + ", \"max_interval\": " + QByteArray::number(max_interval) + '}';
}

void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval)
{
    const auto fail = [&](const QString &why) {
        throw std::runtime_error(
            QStringLiteral("Cannot save the settings to %1: %2").arg(path, why).toStdString());
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create the folder ") + folder);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Qt says "Unknown error" for a folder.
        fail(QFileInfo(path).isDir() ? QStringLiteral("it is a folder")
                                     : QStringLiteral("cannot open it: ") + file.errorString());
    }
    const QByteArray bytes = format_settings(min_interval, max_interval);
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write it: ") + file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot close it: ") + file.errorString());
}
