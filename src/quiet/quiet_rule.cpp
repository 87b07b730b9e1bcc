#include "quiet/quiet_rule.h"

#include <QStringList>

const QString SCREEN_READER = QStringLiteral("a screen reader speaks");

QuietVerdict quiet_verdict(const QuietSources &sources)
{
    QStringList reasons;
    if (sources.screen_locked)
        reasons << QStringLiteral("screen locked");
    // Both desktops' switches, and both views of a fullscreen window, give one reason each.
    if (sources.notifications_inhibited || sources.banners_hidden)
        reasons << QStringLiteral("do not disturb");
    if (sources.fullscreen_active || sources.toplevel_fullscreen)
        reasons << QStringLiteral("fullscreen window");
    if (sources.idle_inhibited)
        reasons << QStringLiteral("a video or call is on");
    if (sources.screen_reader)
        reasons << SCREEN_READER;
    return { !reasons.isEmpty(), reasons.join(QStringLiteral(", ")) };
}

bool stays_on_top(const QuietSources &sources, bool words_on_show)
{
    return words_on_show || !(sources.fullscreen_active || sources.toplevel_fullscreen);
}

bool is_gnome_session(const QString &current_desktop)
{
    return current_desktop.split(u':').contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

QString tray_tooltip(const QuietVerdict &verdict, bool asleep)
{
    // Alone, the screen reader reads as one sentence; among other reasons, as one of the list.
    const QString state = asleep          ? QStringLiteral("asleep")
        : !verdict.quiet                  ? QStringLiteral("chatting")
        : verdict.reason == SCREEN_READER ? QStringLiteral("quiet while ") + SCREEN_READER
                                          : QStringLiteral("quiet, ") + verdict.reason;
    return QStringLiteral("Jolking Dorvel: ") + state;
}
