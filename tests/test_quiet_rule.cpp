/*
 * Checks the rules that turn the state of the desktop into a verdict with its reasons, a
 * stay-on-top decision and a tray tooltip, and the rule that recognises a GNOME session. The
 * functions under test take plain values, so no bus or display is involved. The reason texts
 * expected from the verdict come back as input to the tooltip rows, so a change of wording has to
 * be made in both tables.
 */
#include "quiet/quiet_rule.h"

#include <QTest>

// The test tables hold these structs in columns, which requires that the meta-type system know
// them.
Q_DECLARE_METATYPE(QuietSources)
Q_DECLARE_METATYPE(QuietVerdict)

class TestQuietRule : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data()
    {
        QTest::addColumn<QuietSources>("sources");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("reason");
        // The typed parameter is what lets a row pass a braced list with named fields; operator<<
        // of a test row could not deduce a type from braces.
        const auto row = [](const char *name, QuietSources sources, bool quiet, const char *why) {
            QTest::newRow(name) << sources << quiet << QString::fromUtf8(why);
        };
        row("nothing on", {}, false, "");
        row("screen locked", { .screen_locked = true }, true, "screen locked");
        row("KDE do not disturb", { .notifications_inhibited = true }, true, "do not disturb");
        row("GNOME banners off", { .banners_hidden = true }, true, "do not disturb");
        // Both switches mean the same to the user, so the text must not appear twice.
        row("both desktops' switches: one reason",
            { .notifications_inhibited = true, .banners_hidden = true }, true, "do not disturb");
        row("fullscreen window", { .fullscreen_active = true }, true, "fullscreen window");
        // These values go by position and so depend on the order in which QuietSources declares
        // its fields. Four set fields give three reasons, because the two notification switches
        // share one.
        row("all at once", { true, true, true, true }, true,
            "screen locked, do not disturb, fullscreen window");
        row("fullscreen on native Wayland", { .toplevel_fullscreen = true }, true,
            "fullscreen window");
        row("fullscreen seen both ways: one reason",
            { .fullscreen_active = true, .toplevel_fullscreen = true }, true, "fullscreen window");
        row("a video or call", { .idle_inhibited = true }, true, "a video or call is on");
        // Seven set fields give five reasons: the notification switches share one and so do the
        // two ways of seeing a fullscreen window. The row also fixes the order of the reasons.
        row("every source", { true, true, true, true, true, true, true }, true,
            "screen locked, do not disturb, fullscreen window, a video or call is on, a screen "
            "reader speaks");
        row("lock and fullscreen", { .screen_locked = true, .fullscreen_active = true }, true,
            "screen locked, fullscreen window");
        row("a screen reader", { .screen_reader = true }, true, "a screen reader speaks");
        row("a screen reader and a call", { .idle_inhibited = true, .screen_reader = true }, true,
            "a video or call is on, a screen reader speaks");
    }

    void verdict()
    {
        QFETCH(QuietSources, sources);
        QFETCH(bool, quiet);
        QFETCH(QString, reason);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(quiet_verdict(sources), (QuietVerdict { quiet, reason }));
    }

    // The expected answer is false only when a fullscreen window is seen, by either route, and no
    // words are on show.
    void on_top_data()
    {
        QTest::addColumn<QuietSources>("sources");
        QTest::addColumn<bool>("words_on_show");
        QTest::addColumn<bool>("on_top");
        const auto row = [](const char *name, QuietSources sources, bool words, bool on_top) {
            QTest::newRow(name) << sources << words << on_top;
        };
        row("nothing on", {}, false, true);
        row("a fullscreen X11 window", { .fullscreen_active = true }, false, false);
        row("a fullscreen Wayland window", { .toplevel_fullscreen = true }, false, false);
        row("seen both ways", { .fullscreen_active = true, .toplevel_fullscreen = true }, false,
            false);
        // Words on show outweigh the fullscreen window, so the character stays above it although
        // the same source makes it quiet.
        row("words asked for over the film", { .fullscreen_active = true }, true, true);
        row("words over a Wayland film", { .toplevel_fullscreen = true }, true, true);
        // Quiet for other reasons, nothing to step back from: a film in a window, a locked
        // screen, Do Not Disturb.
        row("a video or call in a window", { .idle_inhibited = true }, false, true);
        row("every other source",
            { .screen_locked = true,
                .notifications_inhibited = true,
                .banners_hidden = true,
                .idle_inhibited = true,
                .screen_reader = true },
            false, true);
    }

    void on_top()
    {
        QFETCH(QuietSources, sources);
        QFETCH(bool, words_on_show);
        QFETCH(bool, on_top);
        QCOMPARE(stays_on_top(sources, words_on_show), on_top);
    }

    // The value is a colon-separated list of which one whole entry must be GNOME in any letter
    // case. "ubuntu:GNOME" matches through its second entry; "GNOME-Flashback" is a single, longer
    // entry and does not.
    void gnome_session_data()
    {
        QTest::addColumn<QString>("current_desktop");
        QTest::addColumn<bool>("gnome");
        QTest::newRow("GNOME") << "GNOME" << true;
        QTest::newRow("a distribution's GNOME") << "ubuntu:GNOME" << true;
        QTest::newRow("GNOME Classic") << "GNOME-Classic:GNOME" << true;
        QTest::newRow("another case") << "gnome" << true;
        QTest::newRow("KDE") << "KDE" << false;
        QTest::newRow("a name that only starts so") << "GNOME-Flashback" << false;
        QTest::newRow("Cinnamon") << "X-Cinnamon" << false;
        QTest::newRow("unset") << "" << false;
    }

    void gnome_session()
    {
        QFETCH(QString, current_desktop);
        QFETCH(bool, gnome);
        QCOMPARE(is_gnome_session(current_desktop), gnome);
    }

    // Sleep is looked at first, then the verdict. A quiet tooltip is "quiet, " and the reasons,
    // with one exception for a screen reader alone.
    void tooltip_data()
    {
        QTest::addColumn<QuietVerdict>("verdict");
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<QString>("tooltip");
        const QuietVerdict locked { true, "screen locked" };
        QTest::newRow("chatting") << QuietVerdict {} << false << "Jolking Dorvel: chatting";
        QTest::newRow("quiet") << locked << false << "Jolking Dorvel: quiet, screen locked";
        QTest::newRow("asleep") << QuietVerdict {} << true << "Jolking Dorvel: asleep";
        QTest::newRow("a video or call") << QuietVerdict { true, "a video or call is on" } << false
                                         << "Jolking Dorvel: quiet, a video or call is on";
        QTest::newRow("asleep wins over quiet") << locked << true << "Jolking Dorvel: asleep";
        // The "while" form applies only if the reader is the sole reason. In the next row it
        // follows "screen locked", and the plain list returns.
        QTest::newRow("a screen reader alone")
            << QuietVerdict { true, "a screen reader speaks" } << false
            << "Jolking Dorvel: quiet while a screen reader speaks";
        QTest::newRow("a screen reader among other reasons")
            << QuietVerdict { true, "screen locked, a screen reader speaks" } << false
            << "Jolking Dorvel: quiet, screen locked, a screen reader speaks";
    }

    void tooltip()
    {
        QFETCH(QuietVerdict, verdict);
        QFETCH(bool, asleep);
        QFETCH(QString, tooltip);
        QCOMPARE(tray_tooltip(verdict, asleep), tooltip);
    }
};

// No GUI application is needed, since values and strings are all that is compared.
QTEST_GUILESS_MAIN(TestQuietRule)
#include "test_quiet_rule.moc"
