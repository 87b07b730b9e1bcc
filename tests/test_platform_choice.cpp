/*
 * Runs three functions against tables of invented environments: one picks the Qt platform list and
 * decides on the layer shell, one words the message for a display that cannot be reached, one
 * words the message for a window that cannot stay above others. Each row's NAME=value strings
 * become a QProcessEnvironment that is passed in as an argument, next to plain facts about the
 * system. Questions to a compositor or a display server are lambdas that count or record their
 * calls. The tests therefore pin both the answer and which questions were needed to reach it, with
 * no display present.
 */
#include "app/platform_choice.h"

#include <QTest>

using namespace Qt::StringLiterals;

// What a probe of a window system answers; Unknown: the build cannot ask.
enum class Probe { Connects, Fails, Unknown };

// addColumn and QFETCH know a column's type through Qt's meta-type system, and these declarations
// add both enums to it. They must stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(HostSystem)
Q_DECLARE_METATYPE(Probe)

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data only fills the table, then the slot
    // without the ending runs once for each row. Rename both or neither, or the test finds no data
    // for its QFETCH lines.
    void chooses_data();
    void chooses();
    void unreachable_display_data();
    void unreachable_display();
    void cannot_stay_on_top_data();
    void cannot_stay_on_top();
    void layer_shell_data();
    void layer_shell();
};

namespace {

// An environment holding only the NAME=value entries given.
QProcessEnvironment environment_of(const QStringList &variables)
{
    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    for (const QString &variable : variables) {
        // Splitting at the first '=' lets a value hold further ones. "DISPLAY=" gives a name with
        // an empty value, which the tables use as a case apart from a name left out. An entry
        // without '=' would become both name and value, so each row has to write one.
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
}

} // namespace

// In these rows a list is expected only on Linux, with a non-empty DISPLAY and no non-empty
// QT_QPA_PLATFORM. WAYLAND_DISPLAY and XDG_SESSION_TYPE vary between rows to show that they do not
// change the result while the layer shell is out of play.
void TestPlatformChoice::chooses_data()
{
    QTest::addColumn<HostSystem>("system");
    // NAME=value entries; a name absent from the list is unset.
    QTest::addColumn<QStringList>("variables");
    // Empty when the program leaves the choice to Qt.
    QTest::addColumn<QByteArray>("expected");

    // Qt tries the platforms of such a list from left to right, so Wayland is the fallback when
    // the X display does not open.
    const QByteArray x11_first = "xcb;wayland";
    const QByteArray none;
    const HostSystem on_linux = HostSystem::Linux;
    QTest::newRow("wayland_session_with_xwayland")
        << on_linux
        << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s,
               u"XDG_SESSION_TYPE=wayland"_s }
        << x11_first;
    // The session type says x11 while a Wayland display is named as well; the contradiction must
    // not matter, since DISPLAY is set.
    QTest::newRow("wayland_display_named_in_an_x11_session")
        << on_linux
        << QStringList { u"WAYLAND_DISPLAY=wayland-1"_s, u"DISPLAY=:1"_s,
               u"XDG_SESSION_TYPE=x11"_s }
        << x11_first;
    QTest::newRow("x11_session") << on_linux
                                 << QStringList { u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=x11"_s }
                                 << x11_first;
    // A display of the form host:10.0 is what X forwarding over SSH gives. It counts like a local
    // one, with no session type to support it.
    QTest::newRow("remote_x_display_no_session_type")
        << on_linux << QStringList { u"DISPLAY=localhost:10.0"_s } << x11_first;
    QTest::newRow("empty_platform_is_no_choice")
        << on_linux << QStringList { u"QT_QPA_PLATFORM="_s, u"DISPLAY=:0"_s } << x11_first;
    // Without DISPLAY an X11-first list would have nothing to open first, so no list is given.
    QTest::newRow("wayland_without_xwayland")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s }
        << none;
    QTest::newRow("empty_display_is_no_display")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY="_s } << none;
    QTest::newRow("no_display_at_all") << on_linux << QStringList {} << none;
    // From here on QT_QPA_PLATFORM holds a value, and whatever it is, the function gives no
    // platform of its own. DISPLAY stays set in these rows, so without the user's choice each
    // would yield the X11-first list.
    QTest::newRow("user_chose_wayland") << on_linux
                                        << QStringList { u"QT_QPA_PLATFORM=wayland"_s,
                                               u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s }
                                        << none;
    QTest::newRow("user_chose_xcb")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY=:0"_s } << none;
    QTest::newRow("user_chose_a_list")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=wayland;xcb"_s, u"DISPLAY=:0"_s } << none;
    QTest::newRow("user_chose_offscreen")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=offscreen"_s, u"DISPLAY=:0"_s } << none;
    // A macOS machine can have DISPLAY set by an X server that was installed there, so the
    // variable alone must not lead to xcb.
    QTest::newRow("macos_with_an_x_server")
        << HostSystem::MacOS
        << QStringList { u"DISPLAY=/private/tmp/com.example.launchd.x/org.x:0"_s } << none;
    QTest::newRow("other_system_with_x_and_wayland")
        << HostSystem::Other << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s }
        << none;
}

void TestPlatformChoice::chooses()
{
    QFETCH(HostSystem, system);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, expected);

    // Without the layer shell.
    const PlatformChoice choice
        = choose_platform_for(environment_of(variables), { system, 0, false, {} });
    // An absent platform is turned into an empty array, so one QByteArray column can express both
    // a list and no choice.
    QCOMPARE(choice.platform.value_or(QByteArray()), expected);
}

// In these rows the layer shell is used only if six things hold: the library is built in, Qt is
// new enough, WAYLAND_DISPLAY is not empty, the desktop is not KDE, a user's platform starts with
// wayland, and the compositor offers it. Most rows break one of them. The compositor comes last
// because asking it costs a connection, and the asked column guards that order.
void TestPlatformChoice::layer_shell_data()
{
    QTest::addColumn<int>("qt_version");
    QTest::addColumn<bool>("built_with_layer_shell");
    QTest::addColumn<bool>("compositor_offers");
    QTest::addColumn<QStringList>("variables");
    // Empty when the program leaves the choice to Qt.
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("layer_shell");
    // Whether the compositor had to be asked: never when nothing else allows the layer shell.
    QTest::addColumn<bool>("asked");

    // The format is that of QT_VERSION, one byte each for major, minor and patch: 0x060800 is
    // 6.8.0 and 0x060503 is 6.5.3. They lie on either side of the 6.6 limit.
    const int qt_6_8 = 0x060800;
    const int qt_6_5 = 0x060503;
    const QStringList sway { u"WAYLAND_DISPLAY=wayland-1"_s, u"DISPLAY=:0"_s,
        u"XDG_SESSION_TYPE=wayland"_s };
    const QStringList sway_without_xwayland { u"WAYLAND_DISPLAY=wayland-1"_s };
    // The list is taken by value, so appending leaves the shared sway list as it was for the next
    // row. The deduced return type copies the result out, although operator<< itself returns a
    // reference.
    const auto with
        = [](QStringList variables, const QString &variable) { return variables << variable; };
    const QByteArray none;
    // Debian 13 on a wlroots desktop, as the user starts it.
    QTest::newRow("wlroots desktop")
        << qt_6_8 << true << true << sway << "wayland;xcb"_ba << true << true;
    // With no DISPLAY there is no X11 to fall back on, so the list is "wayland" alone and not
    // "wayland;xcb".
    QTest::newRow("wlroots desktop without XWayland")
        << qt_6_8 << true << true << sway_without_xwayland << "wayland"_ba << true << true;
    // GNOME, KDE, weston: no layer shell offered, today's choice.
    QTest::newRow("compositor without the layer shell")
        << qt_6_8 << true << false << sway << "xcb;wayland"_ba << false << true;
    // The compositor is asked and says no, and without DISPLAY no X11-first list is possible
    // either, so nothing is chosen.
    QTest::newRow("no layer shell and no XWayland")
        << qt_6_8 << true << false << sway_without_xwayland << none << false << true;
    // The compositor would say yes here, but the desktop's name settles the matter first, so it
    // must not be asked.
    QTest::newRow("KDE Plasma offers it but keeps X11 above")
        << qt_6_8 << true << true << with(sway, u"XDG_CURRENT_DESKTOP=KDE"_s) << "xcb;wayland"_ba
        << false << false;
    QTest::newRow("a desktop named after sway")
        << qt_6_8 << true << true << with(sway, u"XDG_CURRENT_DESKTOP=sway"_s) << "wayland;xcb"_ba
        << true << true;
    // Debian 12: Qt 6.4 and no layer-shell library; a Qt too old for it.
    QTest::newRow("built without the layer-shell library")
        << 0x060402 << false << true << sway << "xcb;wayland"_ba << false << false;
    // The row above fails on the library and on the version 6.4.2 together. Here the library is
    // present, so 6.5.3 alone has to keep the layer shell off.
    QTest::newRow("Qt older than 6.6")
        << qt_6_5 << true << true << sway << "xcb;wayland"_ba << false << false;
    QTest::newRow("X11 session") << qt_6_8 << true << true
                                 << QStringList { u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=x11"_s }
                                 << "xcb;wayland"_ba << false << false;
    QTest::newRow("empty Wayland display is none")
        << qt_6_8 << true << true << QStringList { u"WAYLAND_DISPLAY="_s, u"DISPLAY=:0"_s }
        << "xcb;wayland"_ba << false << false;
    // The user's choice wins: xcb turns the layer shell off, wayland keeps it where offered.
    QTest::newRow("user chose xcb")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=xcb"_s) << none << false << false;
    // No platform is returned because QT_QPA_PLATFORM already names one, yet the layer shell is
    // still decided for it. The two results are independent.
    QTest::newRow("user chose wayland")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=wayland"_s) << none << true
        << true;
    QTest::newRow("user chose wayland, compositor without it")
        << qt_6_8 << true << false << with(sway, u"QT_QPA_PLATFORM=wayland"_s) << none << false
        << true;
    // The first name in the user's list decides: "wayland;xcb" leads to the question, while
    // "xcb;wayland" in the next row ends without it.
    QTest::newRow("user chose wayland then xcb")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=wayland;xcb"_s) << none << true
        << true;
    QTest::newRow("user chose xcb then wayland")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=xcb;wayland"_s) << none << false
        << false;
    QTest::newRow("user chose offscreen")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=offscreen"_s) << none << false
        << false;
    QTest::newRow("empty choice is no choice")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM="_s) << "wayland;xcb"_ba << true
        << true;
}

void TestPlatformChoice::layer_shell()
{
    QFETCH(int, qt_version);
    QFETCH(bool, built_with_layer_shell);
    QFETCH(bool, compositor_offers);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, platform);
    QFETCH(bool, layer_shell);
    QFETCH(bool, asked);

    // The lambda below captures this counter by reference, and the choice is finished before the
    // test returns, so the reference stays valid.
    int questions = 0;
    const LayerShellFacts facts { HostSystem::Linux, qt_version, built_with_layer_shell, [&] {
                                     ++questions;
                                     return compositor_offers;
                                 } };
    const PlatformChoice choice = choose_platform_for(environment_of(variables), facts);
    QCOMPARE(choice.platform.value_or(QByteArray()), platform);
    QCOMPARE(choice.layer_shell, layer_shell);
    // Comparing a count and not a flag makes a second question to the compositor fail the row too.
    QCOMPARE(questions, asked ? 1 : 0);
}

// Every row states what both probes would answer, even where neither may run. Only the asked
// column shows whether an answer was used, so a row can offer a failing probe and still expect
// silence.
void TestPlatformChoice::unreachable_display_data()
{
    QTest::addColumn<HostSystem>("system");
    // NAME=value; a name absent from the list is unset. QT_QPA_PLATFORM as the choice left it.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<Probe>("x11");
    QTest::addColumn<Probe>("wayland");
    QTest::addColumn<QString>("line"); // empty: none, Qt goes on
    QTest::addColumn<QString>("asked"); // the probes run, in order

    const HostSystem on_linux = HostSystem::Linux;
    const QString no_session = u"Jolking Dorvel needs a graphical session: neither DISPLAY nor "
                               "WAYLAND_DISPLAY names a display."_s;
    // The sentence has no ending because the rows add one: a full stop when X11 was the sole
    // choice, or a clause about Wayland when that was tried as well.
    const QString not_there = u"Jolking Dorvel cannot open the X display :987: no X server "
                              "answers there, or it refused the connection"_s;
    // The first list leaves Wayland as a fallback after X11. The second, a user's plain xcb, does
    // not, so a refused X connection is final there.
    const QStringList ours { u"QT_QPA_PLATFORM=xcb;wayland"_s, u"DISPLAY=:987"_s };
    const QStringList users_x11 { u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY=:987"_s };
    // Both probes would fail, but none runs: with neither display named, the environment alone
    // settles the message.
    QTest::newRow("nothing set") << on_linux << QStringList {} << Probe::Fails << Probe::Fails
                                 << no_session << "";
    QTest::newRow("empty values are unset")
        << on_linux
        << QStringList { u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s, u"QT_QPA_PLATFORM="_s,
               u"XDG_SESSION_TYPE=tty"_s }
        << Probe::Fails << Probe::Fails << no_session << "";
    QTest::newRow("a Wayland display alone: Qt's choice")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s } << Probe::Fails
        << Probe::Fails << ""
        << "";
    QTest::newRow("X11 first, X answers")
        << on_linux << ours << Probe::Connects << Probe::Fails << ""
        << "x";
    QTest::newRow("X11 first, X not there, Wayland answers")
        << on_linux << ours << Probe::Fails << Probe::Connects << ""
        << "x wayland";
    QTest::newRow("X11 first, neither answers")
        << on_linux << ours << Probe::Fails << Probe::Fails
        << not_there + u", and no Wayland compositor answers."_s << "x wayland";
    // A probe that cannot be asked proves nothing, so no failure may be claimed and Qt is left to
    // try Wayland itself.
    QTest::newRow("X11 first, Wayland cannot be asked in this build")
        << on_linux << ours << Probe::Fails << Probe::Unknown << ""
        << "x";
    // Wayland would connect, but the user allowed only xcb, so it is not asked and cannot silence
    // the message.
    QTest::newRow("the user's xcb refused")
        << on_linux << users_x11 << Probe::Fails << Probe::Connects << not_there + u'.' << "x";
    // The text after the colon is an option for the platform plugin and must be cut off before the
    // name is compared.
    QTest::newRow("the user's xcb with options")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=xcb:nograb"_s, u"DISPLAY=:987"_s }
        << Probe::Fails << Probe::Connects << not_there + u'.' << "x";
    // The X probe still runs with DISPLAY unset; its failure then selects the wording about a
    // missing name.
    QTest::newRow("the user's xcb without DISPLAY")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=xcb"_s, u"WAYLAND_DISPLAY=wayland-0"_s }
        << Probe::Fails << Probe::Connects
        << u"Jolking Dorvel cannot open an X display: DISPLAY names none."_s << "x";
    // After xcb fails, the next platform is one that no probe covers, so no verdict is possible.
    QTest::newRow("another platform after xcb: Qt finds out")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=xcb;offscreen"_s, u"DISPLAY=:987"_s }
        << Probe::Fails << Probe::Fails << ""
        << "x";
    QTest::newRow("Wayland first: Qt's fallback, not probed")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=wayland;xcb"_s, u"DISPLAY=:987"_s }
        << Probe::Fails << Probe::Fails << ""
        << "";
    QTest::newRow("the user's offscreen")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=offscreen"_s } << Probe::Fails
        << Probe::Fails << ""
        << "";
    QTest::newRow("macOS has its own window system")
        << HostSystem::MacOS << QStringList {} << Probe::Fails << Probe::Fails << ""
        << "";
    // The same variables produce a message on Linux; here the system alone must keep the function
    // silent.
    QTest::newRow("other systems are left to Qt")
        << HostSystem::Other << users_x11 << Probe::Fails << Probe::Fails << ""
        << "";
}

void TestPlatformChoice::unreachable_display()
{
    QFETCH(HostSystem, system);
    QFETCH(QStringList, variables);
    QFETCH(Probe, x11);
    QFETCH(Probe, wayland);
    QFETCH(QString, line);
    QFETCH(QString, asked);
    QStringList questions;
    // Unknown becomes an empty std::function, so the tested function has to look for that before
    // calling, as an empty one throws. The return type is spelled out because a bare {} and a
    // lambda give the compiler nothing in common to deduce. answer and name are copied into the
    // lambda since they end with this call, while questions outlives it.
    const auto probe = [&](Probe answer, const QString &name) -> std::function<bool()> {
        if (answer == Probe::Unknown)
            return {};
        return [&questions, answer, name] {
            questions << name;
            return answer == Probe::Connects;
        };
    };
    // The leading :: selects the free function. Without it the name would find this test slot.
    const std::optional<QString> said = ::unreachable_display(
        environment_of(variables), system, probe(x11, u"x"_s), probe(wayland, u"wayland"_s));
    QCOMPARE(said.value_or(QString()), line);
    // The joined names check order as well as choice: "x wayland" fails if Wayland was asked
    // first.
    QCOMPARE(questions.join(u' '), asked);
}

// The advice follows from the environment: a set QT_QPA_PLATFORM is to be unset, a missing DISPLAY
// is to be set, and both are joined by "and". If neither applies, DISPLAY names a display that did
// not answer. No line is expected for xcb, offscreen or a layer surface.
void TestPlatformChoice::cannot_stay_on_top_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("layer_surface");
    QTest::addColumn<QStringList>("variables"); // as the program was started
    QTest::addColumn<QString>("how"); // empty: no line; else what it advises

    QTest::newRow("X11 (also through XWayland)")
        << u"xcb"_s << false << QStringList { u"DISPLAY=:0"_s } << "";
    QTest::newRow("a layer surface")
        << u"wayland"_s << true << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s } << "";
    QTest::newRow("the user chose Wayland on GNOME")
        << u"wayland"_s << false
        << QStringList { u"QT_QPA_PLATFORM=wayland"_s, u"DISPLAY=:0"_s,
               u"XDG_CURRENT_DESKTOP=GNOME"_s }
        << "(unset QT_QPA_PLATFORM)";
    QTest::newRow("GNOME with no DISPLAY")
        << u"wayland"_s << false
        << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_CURRENT_DESKTOP=GNOME"_s }
        << "(set DISPLAY to the desktop's XWayland display)";
    // "wayland-egl" has to count as Wayland, so the test cannot be for the exact name "wayland".
    QTest::newRow("both") << u"wayland-egl"_s << false
                          << QStringList { u"QT_QPA_PLATFORM=wayland-egl"_s }
                          << "(unset QT_QPA_PLATFORM and set DISPLAY to the desktop's XWayland "
                             "display)";
    // DISPLAY is set and the user chose nothing, yet the program runs on Wayland, so the X display
    // must have failed.
    QTest::newRow("X11 first did not connect")
        << u"wayland"_s << false << QStringList { u"DISPLAY=:987"_s }
        << "(make DISPLAY name an X display that answers)";
    QTest::newRow("offscreen") << u"offscreen"_s << false << QStringList {} << "";
}

void TestPlatformChoice::cannot_stay_on_top()
{
    QFETCH(QString, platform);
    QFETCH(bool, layer_surface);
    QFETCH(QStringList, variables);
    QFETCH(QString, how);
    const QString line
        = ::cannot_stay_on_top(platform, layer_surface, environment_of(variables)).value_or(u""_s);
    // A row without advice demands that there be no line at all; the checks below would fail on
    // empty text.
    if (how.isEmpty()) {
        QCOMPARE(line, QString());
        return;
    }
    QVERIFY2(line.startsWith(u"Jolking Dorvel cannot stay above other windows here"_s),
        qPrintable(line));
    // Only the fixed beginning, the advice right after "XWayland " and the fixed ending are
    // compared, so the words between them may change.
    QVERIFY2(line.contains(u"XWayland "_s + how), qPrintable(line));
    QVERIFY2(line.endsWith(u"or on a desktop that offers the layer shell."_s), qPrintable(line));
}

// The guiless main creates a QCoreApplication, which loads no platform plugin and needs no
// display. The moc output is included below because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
