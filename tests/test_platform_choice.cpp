/*
 * Checks how a Qt platform is picked from environment variables, the host system and, for the
 * layer shell, facts about Qt and the compositor. Rows list their variables as NAME=value text,
 * environment_of() turns that text into a QProcessEnvironment, and the tested function receives it
 * as an argument. Qt Test calls a slot's _data() partner first and then the slot once per row,
 * where QFETCH reads the columns back by name and type. Rows with a set but empty variable expect
 * the same result as if it were absent.
 */
#include "app/platform_choice.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH carry values in a QVariant, so the type has to be known to the
// meta-type system before the first table uses it.
Q_DECLARE_METATYPE(HostSystem)

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
    void needs_a_graphical_session_data();
    void needs_a_graphical_session();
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
        // Splits at the first '=', so a value may hold further ones. "DISPLAY=:0" gives equals =
        // 7, the name "DISPLAY" and the value ":0"; "DISPLAY=" gives a variable that is set but
        // empty. An entry needs its '=': without one, indexOf() gives -1 and the whole text would
        // become both name and value.
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
}

} // namespace

void TestPlatformChoice::chooses_data()
{
    QTest::addColumn<HostSystem>("system");
    // NAME=value entries; a name absent from the list is unset.
    QTest::addColumn<QStringList>("variables");
    // Empty when the program leaves the choice to Qt.
    QTest::addColumn<QByteArray>("expected");

    // Qt tries the platforms of such a list from left to right, so wayland is the fallback for
    // when xcb cannot be loaded.
    const QByteArray x11_first = "xcb;wayland";
    const QByteArray none;
    const HostSystem on_linux = HostSystem::Linux;
    // DISPLAY is what tips the choice to xcb: the session type says wayland here, x11 in the next
    // two rows and is unset in the fourth, with the same result.
    QTest::newRow("wayland_session_with_xwayland")
        << on_linux
        << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s,
               u"XDG_SESSION_TYPE=wayland"_s }
        << x11_first;
    QTest::newRow("wayland_display_named_in_an_x11_session")
        << on_linux
        << QStringList { u"WAYLAND_DISPLAY=wayland-1"_s, u"DISPLAY=:1"_s,
               u"XDG_SESSION_TYPE=x11"_s }
        << x11_first;
    QTest::newRow("x11_session") << on_linux
                                 << QStringList { u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=x11"_s }
                                 << x11_first;
    QTest::newRow("remote_x_display_no_session_type")
        << on_linux << QStringList { u"DISPLAY=localhost:10.0"_s } << x11_first;
    QTest::newRow("empty_platform_is_no_choice")
        << on_linux << QStringList { u"QT_QPA_PLATFORM="_s, u"DISPLAY=:0"_s } << x11_first;
    // Without DISPLAY there is no X server to prefer, so the result is no choice even though the
    // session is a Wayland one.
    QTest::newRow("wayland_without_xwayland")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s }
        << none;
    QTest::newRow("empty_display_is_no_display")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY="_s } << none;
    QTest::newRow("no_display_at_all") << on_linux << QStringList {} << none;
    // A platform named by the user suppresses the program's own choice, whether it is one name, a
    // list or a platform that needs no display.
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
    // The same DISPLAY variable that decides on Linux has no effect on the other two systems.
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

    // An absent choice is folded into an empty byte array, so that one column can stand for both
    // outcomes.
    QCOMPARE(chosen_platform(environment_of(variables), system).value_or(QByteArray()), expected);
}

void TestPlatformChoice::layer_shell_data()
{
    QTest::addColumn<int>("qt_version");
    QTest::addColumn<bool>("built_with_layer_shell");
    // What the compositor would answer if asked; where "asked" is false this value must not
    // influence the result.
    QTest::addColumn<bool>("compositor_offers");
    QTest::addColumn<QStringList>("variables");
    // Empty when the program leaves the choice to Qt.
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("layer_shell");
    // Whether the compositor had to be asked: never when nothing else allows the layer shell.
    QTest::addColumn<bool>("asked");

    // Qt packs a version as one byte each for major, minor and patch: 0x060800 is 6.8.0 and
    // 0x060503 is 6.5.3.
    const int qt_6_8 = 0x060800;
    const int qt_6_5 = 0x060503;
    const QStringList sway { u"WAYLAND_DISPLAY=wayland-1"_s, u"DISPLAY=:0"_s,
        u"XDG_SESSION_TYPE=wayland"_s };
    const QStringList sway_without_xwayland { u"WAYLAND_DISPLAY=wayland-1"_s };
    // The list is taken by value, so appending leaves the shared sway list as it was. The plain
    // auto return type also makes the result a copy, not a reference to the parameter that ends
    // with the call.
    const auto with
        = [](QStringList variables, const QString &variable) { return variables << variable; };
    const QByteArray none;
    // Debian 13 on a wlroots desktop, as the user starts it.
    QTest::newRow("wlroots desktop")
        << qt_6_8 << true << true << sway << "wayland;xcb"_ba << true << true;
    // With no DISPLAY the list shrinks to wayland alone, as there is no X server to fall back on.
    QTest::newRow("wlroots desktop without XWayland")
        << qt_6_8 << true << true << sway_without_xwayland << "wayland"_ba << true << true;
    // GNOME, KDE, weston: no layer shell offered, today's choice.
    QTest::newRow("compositor without the layer shell")
        << qt_6_8 << true << false << sway << "xcb;wayland"_ba << false << true;
    QTest::newRow("no layer shell and no XWayland")
        << qt_6_8 << true << false << sway_without_xwayland << none << false << true;
    // The compositor would say yes here, but the desktop's name settles the matter before it is
    // asked.
    QTest::newRow("KDE Plasma offers it but keeps X11 above")
        << qt_6_8 << true << true << with(sway, u"XDG_CURRENT_DESKTOP=KDE"_s) << "xcb;wayland"_ba
        << false << false;
    QTest::newRow("a desktop named after sway")
        << qt_6_8 << true << true << with(sway, u"XDG_CURRENT_DESKTOP=sway"_s) << "wayland;xcb"_ba
        << true << true;
    // Debian 12: Qt 6.4 and no layer-shell library; a Qt too old for it.
    QTest::newRow("built without the layer-shell library")
        << 0x060402 << false << true << sway << "xcb;wayland"_ba << false << false;
    // Differs from the first row in the Qt version alone, so the version check by itself has to
    // turn the layer shell off.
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
    // The two results are independent: the platform is left to Qt, yet the layer shell is still
    // reported as usable.
    QTest::newRow("user chose wayland")
        << qt_6_8 << true << true << with(sway, u"QT_QPA_PLATFORM=wayland"_s) << none << true
        << true;
    QTest::newRow("user chose wayland, compositor without it")
        << qt_6_8 << true << false << with(sway, u"QT_QPA_PLATFORM=wayland"_s) << none << false
        << true;
    // In a list the first entry decides: wayland first keeps the layer shell, while xcb first, in
    // the next row, drops it without asking.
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

    // Counts the calls of the callback below, which captures by reference; both captured variables
    // live until the end of this test.
    int questions = 0;
    const LayerShellFacts facts { HostSystem::Linux, qt_version, built_with_layer_shell, [&] {
                                     ++questions;
                                     return compositor_offers;
                                 } };
    const PlatformChoice choice = choose_platform_for(environment_of(variables), facts);
    QCOMPARE(choice.platform.value_or(QByteArray()), platform);
    QCOMPARE(choice.layer_shell, layer_shell);
    // Exactly one question is allowed where the compositor matters, so asking twice fails as
    // surely as asking without need.
    QCOMPARE(questions, asked ? 1 : 0);
}

void TestPlatformChoice::needs_a_graphical_session_data()
{
    QTest::addColumn<HostSystem>("system");
    QTest::addColumn<QStringList>("variables"); // NAME=value; a name absent from the list is unset
    QTest::addColumn<bool>("lacking");

    const HostSystem on_linux = HostSystem::Linux;
    QTest::newRow("nothing set") << on_linux << QStringList {} << true;
    QTest::newRow("both empty") << on_linux << QStringList { u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s }
                                << true;
    QTest::newRow("empty platform is no choice")
        << on_linux << QStringList { u"QT_QPA_PLATFORM="_s } << true;
    // A session type is no display: the answer depends on DISPLAY, WAYLAND_DISPLAY and a chosen
    // platform.
    QTest::newRow("a text console's session type")
        << on_linux << QStringList { u"XDG_SESSION_TYPE=tty"_s } << true;
    QTest::newRow("an X display") << on_linux << QStringList { u"DISPLAY=:0"_s } << false;
    QTest::newRow("a Wayland display")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s } << false;
    // A platform chosen by the user counts as enough even with no display at all, since offscreen
    // needs none.
    QTest::newRow("a platform chosen")
        << on_linux << QStringList { u"QT_QPA_PLATFORM=offscreen"_s } << false;
    QTest::newRow("macOS has its own window system")
        << HostSystem::MacOS << QStringList {} << false;
    QTest::newRow("other systems are left to Qt") << HostSystem::Other << QStringList {} << false;
}

void TestPlatformChoice::needs_a_graphical_session()
{
    QFETCH(HostSystem, system);
    QFETCH(QStringList, variables);
    QFETCH(bool, lacking);
    QCOMPARE(lacks_graphical_session(environment_of(variables), system), lacking);
}

// Creates a QCoreApplication without a GUI, so these tests run where there is no display.
QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
