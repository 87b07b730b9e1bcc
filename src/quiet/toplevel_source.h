#pragma once

#include "quiet/quiet_sources.h"
#include "quiet/toplevel_tracker.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// A fullscreen window in front, on a Wayland compositor that lists its windows through
// wlroots' foreign-toplevel protocol (sway, Hyprland, river, labwc, ...) or KWin's own list
// (org_kde_plasma_window_management, where the build has its protocol file): the activated
// toplevel is fullscreen and not one of ours. Uses a Wayland connection of its own, read on
// this thread whenever its socket has something to read: no wake-up while nothing changes.
// Missing when no compositor answers or it offers neither list to this program.
class ToplevelWatch : public QObject
{
public:
    // is_own: whether a window of this app_id is one of ours.
    ToplevelWatch(std::function<bool(const QString &app_id)> is_own, QuietReport report,
        QObject *parent = nullptr);
    ~ToplevelWatch() override;

    // The protocol's callbacks; they feed the tracker.
    struct Connection;
    void globals_listed();
    void changed();
    void lost(const QString &why);

    const std::function<bool(const QString &)> is_own;
    ToplevelTracker tracker;

private:
    void read_events();

    std::unique_ptr<Connection> wayland;
    QuietReport report;
    QSocketNotifier *readable = nullptr;
    bool reported = false;
    bool missing_told = false;
};
