#pragma once

#include <QString>

// What each source of quiet says at the moment. A source that cannot be followed (no session
// bus, no service, no schema, no X display) stays false: it never makes the character quiet.
struct QuietSources
{
    bool screen_locked = false; // the screensaver is on or the screen is locked
    bool notifications_inhibited = false; // the notification service's Do Not Disturb
    bool banners_hidden = false; // GNOME's Do Not Disturb: notification banners turned off
    bool fullscreen_active = false; // the active window is another program's, fullscreen
    bool idle_inhibited = false; // a program keeps the session from going idle (a film, a call)
    // On native Wayland (wlroots, KWin): the activated toplevel is another program's, fullscreen.
    bool toplevel_fullscreen = false;
    bool screen_reader = false; // the accessibility bus says a screen reader runs (Orca)
    friend bool operator==(const QuietSources &, const QuietSources &) = default;
};

// Whether the chatter keeps quiet, and why in a few words ("screen locked, do not disturb");
// the reason is empty when it does not.
struct QuietVerdict
{
    bool quiet = false;
    QString reason;
    friend bool operator==(const QuietVerdict &, const QuietVerdict &) = default;
};

QuietVerdict quiet_verdict(const QuietSources &sources);

// Whether the main window keeps its always-on-top state. Not while another program's fullscreen
// window is in front (a film, a game, a slide show), which some window managers (mutter) would
// otherwise cover with the character; words on show bring it forward all the same (while such a
// window keeps the chatter quiet, only the user asks for words).
bool stays_on_top(const QuietSources &sources, bool words_on_show);

// Whether the session is GNOME's, from the desktop names of XDG_CURRENT_DESKTOP (a list split
// by colons, "ubuntu:GNOME" on some). GNOME's notification setting is followed only there, where
// GNOME Shell honours it: elsewhere a value left by a GNOME session would keep the character
// quiet with nothing on the screen to say why, and following it would load GIO for nothing.
bool is_gnome_session(const QString &current_desktop);

// The tray icon's tooltip: "Jolking Dorvel: " and the state, asleep before quiet.
QString tray_tooltip(const QuietVerdict &verdict, bool asleep);
