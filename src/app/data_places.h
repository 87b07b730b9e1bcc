#pragma once

#include <QString>

// Where the program keeps the files it reads and writes.
struct DataPlaces
{
    QString settings_file; // read and written
    // Shipped beside the program, read while settings_file does not exist yet; empty when
    // settings_file is itself the one beside the program.
    QString shipped_settings;
    QString phrases_file; // and the shipped one, as for the settings
    QString shipped_phrases;
    QString error_log; // a relative path is taken from the current folder when a line is added
    friend bool operator==(const DataPlaces &, const DataPlaces &) = default;
};

// The user's own folders for the program: `config` for the settings and phrases, `state` for
// error.log and the window's place. Empty: none known, the places beside the program and in the
// current folder are kept.
struct UserFolders
{
    QString config;
    QString state;
};

// Chooses the data places. Where the user can write the program's folder (a build tree, an
// install into a prefix of their own, an unpacked archive), the settings and phrase files lie
// beside the program. Where the user cannot (a system install), they are the user's own, in
// user.config, and the files beside the program are the shipped defaults. error.log goes to the
// current folder when it can be written, otherwise to user.state.
DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const UserFolders &user = {});

// The phrase file the user is to edit: where the program's folder can be written, the one beside
// the program; otherwise the user's own, made from the shipped one when it does not exist yet.
// Empty, with the reason in *problem, when it cannot be made.
QString phrase_file_to_edit(const DataPlaces &places, QString *problem);

// This user's folders, as Qt names them for the platform: on Linux
// $XDG_CONFIG_HOME/jolking-dorvel (default ~/.config/…) and $XDG_STATE_HOME/jolking-dorvel
// (default ~/.local/state/…); on macOS both are ~/Library/Application Support/Jolking Dorvel.
UserFolders user_folders();

// Where the main window's place is kept: window.json in the state folder; empty without one.
QString kept_window_file();

// The same for this process, its folders looked at now.
DataPlaces data_places_of_this_process(const QString &program_dir);
