#include "app/platform_choice.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HostSystem)

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
    void needs_a_graphical_session_data();
    void needs_a_graphical_session();
};

namespace {

// An environment holding only the NAME=value entries given.
QProcessEnvironment environment_of(const QStringList &variables)
{
    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    for (const QString &variable : variables) {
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

    const QByteArray x11_first = "xcb;wayland";
    const QByteArray none;
    const HostSystem on_linux = HostSystem::Linux;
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
    QTest::newRow("wayland_without_xwayland")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s }
        << none;
    QTest::newRow("empty_display_is_no_display")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY="_s } << none;
    QTest::newRow("no_display_at_all") << on_linux << QStringList {} << none;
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

    const QProcessEnvironment environment = environment_of(variables);
    QCOMPARE(chosen_platform(environment, system).value_or(QByteArray()), expected);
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
    QTest::newRow("a text console's session type")
        << on_linux << QStringList { u"XDG_SESSION_TYPE=tty"_s } << true;
    QTest::newRow("an X display") << on_linux << QStringList { u"DISPLAY=:0"_s } << false;
    QTest::newRow("a Wayland display")
        << on_linux << QStringList { u"WAYLAND_DISPLAY=wayland-0"_s } << false;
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

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
