#pragma once

#include <QString>

// Where the program keeps the files it reads and writes.
struct DataPlaces
{
    QString settings_file; // read and written
    // Read while settings_file is missing; empty when that is the shipped one. Same for phrases.
    QString shipped_settings;
    QString phrases_file;
    QString shipped_phrases;
    QString error_log; // a relative path is taken from the current folder when a line is added
    friend bool operator==(const DataPlaces &, const DataPlaces &) = default;
};

// `config` for the settings and phrases, `state` for error.log and the window; empty when unknown.
struct UserFolders
{
    QString config;
    QString state;
};

// The settings and phrases beside the program if its folder is writable, else in user.config
// (those beside it shipped); error.log in the current folder if writable, else in user.state.
DataPlaces choose_data_places(const QString &program_dir, bool program_dir_writable,
    bool current_dir_writable, const UserFolders &user = {});

// phrases_file, first copied from the shipped one when missing; empty with *problem when it cannot.
QString phrase_file_to_edit(const DataPlaces &places, QString *problem);

// jolking-dorvel in $XDG_CONFIG_HOME and $XDG_STATE_HOME; on macOS the Application Support folder.
UserFolders user_folders();

// Where the main window's place is kept: window.json in the state folder; empty without one.
QString kept_window_file();

DataPlaces data_places_of_this_process(const QString &program_dir);
