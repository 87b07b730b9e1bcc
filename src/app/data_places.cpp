#include "app/data_places.h"

#include "base/resource_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr auto FOLDER_NAME = "jolking-dorvel";

// The per-user folder named by an XDG base-directory variable, or the default under HOME;
// empty when neither is an absolute path.
QString user_folder(
    const QProcessEnvironment &environment, const QString &variable, const QString &under_home)
{
    const QString set = environment.value(variable);
    if (QDir::isAbsolutePath(set))
        return QDir(set).filePath(QString::fromUtf8(FOLDER_NAME));
    const QString home = environment.value(QStringLiteral("HOME"));
    if (QDir::isAbsolutePath(home))
        return QDir(home).filePath(under_home + u'/' + QString::fromUtf8(FOLDER_NAME));
    return {};
}

} // namespace

DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const QProcessEnvironment &environment)
{
    const QString beside_program = resource_path(program_dir, SETTINGS_FILE);
    DataPlaces places { beside_program, {}, QStringLiteral("error.log") };
    if (!program_dir_writable) {
        const QString config = user_folder(
            environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
        if (!config.isEmpty()) {
            places.settings_file = resource_path(config, SETTINGS_FILE);
            places.shipped_settings = beside_program;
        }
    }
    if (!current_dir_writable) {
        const QString state = user_folder(
            environment, QStringLiteral("XDG_STATE_HOME"), QStringLiteral(".local/state"));
        if (!state.isEmpty())
            places.error_log = QDir(state).filePath(QStringLiteral("error.log"));
    }
    return places;
}

QString state_folder(const QProcessEnvironment &environment)
{
    return user_folder(
        environment, QStringLiteral("XDG_STATE_HOME"), QStringLiteral(".local/state"));
}

QString kept_window_file(const QProcessEnvironment &environment)
{
    const QString state = state_folder(environment);
    return state.isEmpty() ? QString() : QDir(state).filePath(QStringLiteral("window.json"));
}

DataPlaces data_places_of_this_process(const QString &program_dir)
{
    return choose_data_places(program_dir, QFileInfo(program_dir).isWritable(),
        QFileInfo(QDir::currentPath()).isWritable(), QProcessEnvironment::systemEnvironment());
}
