/*
 * Checks which paths choose_data_places picks for the settings file, the shipped default settings
 * and the error log. Each row gives the writability of the program's folder and of the current
 * folder as plain flags, plus a set of environment variables, and names the three paths expected.
 * One slot turns the variables into an environment, makes the call and compares, so no folder has
 * to exist and the real HOME plays no part in the expected paths.
 */
#include "app/data_places.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDataPlaces : public QObject
{
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
};

void TestDataPlaces::chooses_data()
{
    QTest::addColumn<bool>("program_dir_writable");
    QTest::addColumn<bool>("current_dir_writable");
    // NAME=value entries; a name absent from the list is unset.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("settings_file");
    QTest::addColumn<QString>("shipped_settings");
    QTest::addColumn<QString>("error_log");

    // Plays two parts in the rows: the settings file itself when it can stay beside the program,
    // or the shipped default when the settings move to the user's folder.
    const QString beside = u"/opt/jd/lumsettings.json"_s;
    const QStringList home { u"HOME=/home/ann"_s };
    const QString user_settings = u"/home/ann/.config/jolking-dorvel/lumsettings.json"_s;
    const QString user_log = u"/home/ann/.local/state/jolking-dorvel/error.log"_s;

    // An empty shipped path goes with settings kept beside the program, as there is then no second
    // file to start from.
    QTest::newRow("both writable: beside the program and in the current folder")
        << true << true << home << beside << QString() << u"error.log"_s;
    QTest::newRow("writable, XDG set: still beside the program")
        << true << true
        << QStringList { u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME=/cfg"_s,
               u"XDG_STATE_HOME=/state"_s }
        << beside << QString() << u"error.log"_s;
    // The folders are judged separately: here only the settings move, and in the next row only the
    // log does.
    QTest::newRow("read-only program folder: the user's, with the shipped default")
        << false << true << home << user_settings << beside << u"error.log"_s;
    QTest::newRow("read-only current folder: the user's state folder")
        << true << false << home << beside << QString() << user_log;
    QTest::newRow("both read-only, XDG set")
        << false << false
        << QStringList { u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME=/cfg"_s,
               u"XDG_STATE_HOME=/var/state/ann"_s }
        << u"/cfg/jolking-dorvel/lumsettings.json"_s << beside
        << u"/var/state/ann/jolking-dorvel/error.log"_s;
    // An empty XDG value must not be used as a prefix, which would give /jolking-dorvel at the
    // root; the folders under HOME are used instead.
    QTest::newRow("XDG set but empty counts as unset")
        << false << false
        << QStringList { u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME="_s, u"XDG_STATE_HOME="_s }
        << user_settings << beside << user_log;
    QTest::newRow("XDG relative counts as unset")
        << false << false
        << QStringList { u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME=cfg"_s,
               u"XDG_STATE_HOME=./state"_s }
        << user_settings << beside << user_log;
    // The slash is not doubled: /cfg/ gives the same path as /cfg.
    QTest::newRow("XDG trailing slash")
        << false << false
        << QStringList { u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME=/cfg/"_s,
               u"XDG_STATE_HOME=/state/"_s }
        << u"/cfg/jolking-dorvel/lumsettings.json"_s << beside
        << u"/state/jolking-dorvel/error.log"_s;
    QTest::newRow("HOME with spaces")
        << false << false << QStringList { u"HOME=/home/Ann Lee/my home"_s }
        << u"/home/Ann Lee/my home/.config/jolking-dorvel/lumsettings.json"_s << beside
        << u"/home/Ann Lee/my home/.local/state/jolking-dorvel/error.log"_s;
    // An absolute XDG folder is enough by itself; HOME matters only where one is not given.
    QTest::newRow("XDG set without HOME")
        << false << false << QStringList { u"XDG_CONFIG_HOME=/cfg"_s, u"XDG_STATE_HOME=/state"_s }
        << u"/cfg/jolking-dorvel/lumsettings.json"_s << beside
        << u"/state/jolking-dorvel/error.log"_s;
    // With no user folder to turn to, the choice is the same as if both folders were writable,
    // although neither is.
    QTest::newRow("no HOME, no XDG: the places that fail visibly")
        << false << false << QStringList {} << beside << QString() << u"error.log"_s;
    // A relative HOME would make the paths depend on the current folder, so it leads to the same
    // result as no HOME.
    QTest::newRow("relative HOME counts as none")
        << false << false << QStringList { u"HOME=ann"_s } << beside << QString() << u"error.log"_s;
}

void TestDataPlaces::chooses()
{
    QFETCH(bool, program_dir_writable);
    QFETCH(bool, current_dir_writable);
    QFETCH(QStringList, variables);
    QFETCH(QString, settings_file);
    QFETCH(QString, shipped_settings);
    QFETCH(QString, error_log);
    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    for (const QString &variable : variables) {
        // Splits at the first equals sign, so a value may contain more of them. An entry such as
        // XDG_STATE_HOME= inserts an empty value, which is how the rows tell set but empty from
        // unset; every entry needs the sign.
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    const DataPlaces places
        = choose_data_places(u"/opt/jd"_s, program_dir_writable, current_dir_writable, environment);
    QCOMPARE(places.settings_file, settings_file);
    QCOMPARE(places.shipped_settings, shipped_settings);
    QCOMPARE(places.error_log, error_log);
}

QTEST_GUILESS_MAIN(TestDataPlaces)
#include "test_data_places.moc"
