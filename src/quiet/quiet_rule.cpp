#include "quiet/quiet_rule.h"

#include <QStringList>

#include <algorithm>

QuietVerdict quiet_verdict(const QuietSources &sources)
{
    QStringList reasons;
    if (sources.screen_locked)
        reasons << QStringLiteral("screen locked");
    // Both desktops' switches mean the same to the user: one reason, however many are on.
    if (sources.notifications_inhibited || sources.banners_hidden)
        reasons << QStringLiteral("do not disturb");
    // X11's and the Wayland compositor's views of the same thing: one reason.
    if (sources.fullscreen_active || sources.toplevel_fullscreen)
        reasons << QStringLiteral("fullscreen window");
    if (sources.idle_inhibited)
        reasons << QStringLiteral("a video or call is on");
    return { !reasons.isEmpty(), reasons.join(QStringLiteral(", ")) };
}

bool stays_on_top(const QuietSources &sources, bool words_on_show)
{
    return words_on_show || !(sources.fullscreen_active || sources.toplevel_fullscreen);
}

bool is_gnome_session(const QString &current_desktop)
{
    const QStringList names = current_desktop.split(u':');
    return std::any_of(names.begin(), names.end(), [](const QString &name) {
        return name.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0;
    });
}

QString tray_tooltip(const QuietVerdict &verdict, bool asleep)
{
    QString state;
    if (asleep)
        state = QStringLiteral("asleep");
    else if (verdict.quiet)
        state = QStringLiteral("quiet, ") + verdict.reason;
    else
        state = QStringLiteral("chatting");
    return QStringLiteral("Jolking Dorvel: ") + state;
}
