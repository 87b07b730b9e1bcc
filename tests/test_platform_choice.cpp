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
};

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

    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    for (const QString &variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QCOMPARE(chosen_platform(environment, system).value_or(QByteArray()), expected);
}

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
