#pragma once

#include <QString>

// What each source of quiet says; one that cannot be followed stays false.
struct QuietSources
{
    bool screen_locked = false; // the screensaver is on or the screen is locked
    bool notifications_inhibited = false; // the notification service's Do Not Disturb
    bool banners_hidden = false; // GNOME's Do Not Disturb: notification banners turned off
    bool fullscreen_active = false; // the active window is another program's, fullscreen
    bool idle_inhibited = false; // a program keeps the session from going idle (a film, a call)
    bool toplevel_fullscreen = false; // the same on native Wayland (wlroots, KWin)
    bool screen_reader = false; // the accessibility bus says a screen reader runs (Orca)
    friend bool operator==(const QuietSources &, const QuietSources &) = default;
};

// Whether the chatter keeps quiet, and why in a few words ("screen locked, do not disturb").
struct QuietVerdict
{
    bool quiet = false;
    QString reason;
    friend bool operator==(const QuietVerdict &, const QuietVerdict &) = default;
};

QuietVerdict quiet_verdict(const QuietSources &sources);

// Whether the main window keeps its always-on-top state: not over another program's fullscreen
// window (a film, a game), which some window managers (mutter) would cover with the character,
// unless words the user asked for are on show.
bool stays_on_top(const QuietSources &sources, bool words_on_show);

// Whether XDG_CURRENT_DESKTOP ("ubuntu:GNOME") names GNOME, whose notification setting counts
// only there: elsewhere a value a GNOME session left would keep the character quiet unseen.
bool is_gnome_session(const QString &current_desktop);

// The tray icon's tooltip: "Jolking Dorvel: " and the state, asleep before quiet.
QString tray_tooltip(const QuietVerdict &verdict, bool asleep);
