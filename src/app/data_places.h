#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where the program keeps the files it writes.
struct DataPlaces
{
    // The settings file, both read and written.
    QString settings_file;
    // A settings file shipped beside the program, read in place of settings_file while that
    // does not exist yet; empty when settings_file is itself the one beside the program.
    QString shipped_settings;
    // The error log; a relative path is taken from the current folder when a line is appended.
    QString error_log;
    friend bool operator==(const DataPlaces &, const DataPlaces &) = default;
};

// Chooses the data places. Where the user can write the program's folder (a build tree, an
// install into a prefix of their own, an unpacked archive), the settings file lies beside the
// program. Where the user cannot (a system install), it is the user's own
// $XDG_CONFIG_HOME/jolking-dorvel/lumsettings.json (default ~/.config), and the file beside the
// program is the shipped default. error.log goes to the current folder when it can be written,
// otherwise to $XDG_STATE_HOME/jolking-dorvel/error.log (default ~/.local/state). An XDG_*
// variable that is not an absolute path counts as unset; without an absolute HOME either, the
// places beside the program and in the current folder are kept, and writing there reports its
// failure as it always does.
DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const QProcessEnvironment &environment);

// The user's state folder, $XDG_STATE_HOME/jolking-dorvel (default ~/.local/state/jolking-dorvel);
// empty when neither that variable nor HOME is an absolute path.
QString state_folder(const QProcessEnvironment &environment);

// Where the main window's place is kept: window.json in the state folder; empty without one.
QString kept_window_file(const QProcessEnvironment &environment);

// The same for this process: the resource folder given, the current folder and the environment
// looked at now.
DataPlaces data_places_of_this_process(const QString &program_dir);
