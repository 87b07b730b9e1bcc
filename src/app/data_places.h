#pragma once

#include <QString>

// Where the program keeps the files it reads and writes.
struct DataPlaces
{
    QString settings_file; // read and written
    // Shipped beside the program and read while settings_file does not exist yet; empty when
    // settings_file is itself the one beside the program. The same for the phrases.
    QString shipped_settings;
    QString phrases_file;
    QString shipped_phrases;
    QString error_log; // a relative path is taken from the current folder when a line is added
    friend bool operator==(const DataPlaces &, const DataPlaces &) = default;
};

// The user's own folders for the program: `config` for the settings and phrases, `state` for
// error.log and the window's place; empty when unknown.
struct UserFolders
{
    QString config;
    QString state;
};

// The settings and phrase files beside the program where the user can write its folder, or in
// user.config with those beside it as the shipped defaults; error.log in the current folder when
// it can be written, or in user.state.
DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const UserFolders &user = {});

// The phrase file the user is to edit, phrases_file, first made from the shipped one when there
// is one and phrases_file does not exist yet; empty, with why in *problem, when it cannot be.
QString phrase_file_to_edit(const DataPlaces &places, QString *problem);

// This user's folders as Qt names them: jolking-dorvel in $XDG_CONFIG_HOME and $XDG_STATE_HOME,
// on macOS ~/Library/Application Support/Jolking Dorvel.
UserFolders user_folders();

// Where the main window's place is kept: window.json in the state folder; empty without one.
QString kept_window_file();

DataPlaces data_places_of_this_process(const QString &program_dir);
