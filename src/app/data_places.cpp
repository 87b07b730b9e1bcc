/*
 * Picks the folders for settings, phrases, the error log and the window's place. The choice itself
 * only looks at the two writability flags and user folders it is handed;
 * data_places_of_this_process probes the real system and passes them in. Choosing creates nothing
 * on disk: phrase_file_to_edit makes the user's folder and copy later, from the places chosen.
 */
#include "app/data_places.h"

#include "base/resource_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString in_folder(const QString &folder, const QString &name)
{
    // QDir takes an empty path as the current folder, so an unknown folder must stay empty here.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

} // namespace

DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const UserFolders &user)
{
    const QString settings_beside = resource_path(program_dir, SETTINGS_FILE);
    const QString phrases_beside = resource_path(program_dir, PHRASES_FILE);
    DataPlaces places { settings_beside, {}, phrases_beside, {}, QStringLiteral("error.log") };
    // Without a known config folder the files stay beside the program, even if it cannot be
    // written.
    if (!program_dir_writable && !user.config.isEmpty()) {
        places.settings_file = resource_path(user.config, SETTINGS_FILE);
        places.shipped_settings = settings_beside;
        places.phrases_file = resource_path(user.config, PHRASES_FILE);
        places.shipped_phrases = phrases_beside;
    }
    // Decided apart from the settings: a writable program folder started from a read-only one
    // keeps its settings beside it but logs to user.state.
    if (!current_dir_writable && !user.state.isEmpty())
        places.error_log = QDir(user.state).filePath(QStringLiteral("error.log"));
    return places;
}

QString phrase_file_to_edit(const DataPlaces &places, QString *problem)
{
    const QString &own = places.phrases_file;
    // An existing copy is returned untouched, keeping the user's edits.
    if (places.shipped_phrases.isEmpty() || QFileInfo::exists(own))
        return own;
    const QString folder = QFileInfo(own).absolutePath();
    // A named object, because errorString() is read from it after a failed copy.
    QFile shipped(places.shipped_phrases);
    // The copy's owner can write it, whatever the shipped file's mode.
    if (QDir().mkpath(folder) && shipped.copy(own))
        return own;
    *problem = QFileInfo(folder).isDir()
        ? QStringLiteral("Cannot copy %1 to %2: %3.")
              .arg(places.shipped_phrases, own, shipped.errorString())
        : QStringLiteral("Cannot make the folder %1.").arg(folder);
    return {};
}

UserFolders user_folders()
{
#ifdef Q_OS_MACOS
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return { own, own };
#else
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    const QString state = QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation);
#else
    // What Qt 6.7 names GenericStateLocation here.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative value, such as "state", falls back to .local/state in the home folder.
    if (!QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
#endif
    const QString ours = QStringLiteral("jolking-dorvel");
    return { in_folder(
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), ours),
        in_folder(state, ours) };
#endif
}

QString kept_window_file()
{
    return in_folder(user_folders().state, QStringLiteral("window.json"));
}

DataPlaces data_places_of_this_process(const QString &program_dir)
{
    return choose_data_places(program_dir, QFileInfo(program_dir).isWritable(),
        QFileInfo(QDir::currentPath()).isWritable(), user_folders());
}
