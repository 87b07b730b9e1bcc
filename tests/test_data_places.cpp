/*
 * Checks where the program keeps its settings, phrases and error log, and which phrase file is
 * then read. The choice is tested with plain flags and invented paths, so no real folder has to be
 * read-only. The user's folders are worked out from environment variables that a test sets and
 * afterwards restores. The last tests write real files into temporary folders and pass the chosen
 * places to a phrase source, which must follow the files as they come, change and go.
 */
#include "app/data_places.h"
#include "behaviour/phrase_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDataPlaces : public QObject
{
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
    void user_folders_follow_the_environment_data();
    void user_folders_follow_the_environment();
    void reads_the_phrases_data();
    void reads_the_phrases();
    void follows_a_user_file_that_comes_and_goes();
};

namespace {

void write_file(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Opening for writing only empties an existing file, and leaving the function closes it, so
    // the next read sees just these bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Sets or (with a null value) unsets a variable for one test, and puts it back after.
class Variable
{
public:
    // The old value is read before the body changes the variable. A null value removes the
    // variable, while an empty one sets it to an empty string, a difference the rows below rely
    // on.
    Variable(const char *name, const QString &value)
        : name(name)
        , saved(qgetenv(name))
        , was_set(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~Variable()
    {
        // An unset variable and an empty one both read back as empty bytes, so the flag decides
        // whether to restore or remove.
        if (was_set)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // here do.
    const char *name;
    QByteArray saved;
    bool was_set;
};

} // namespace

void TestDataPlaces::chooses_data()
{
    QTest::addColumn<bool>("program_dir_writable");
    QTest::addColumn<bool>("current_dir_writable");
    QTest::addColumn<bool>("user_folders_known");
    // The settings file, its shipped default, the phrase file, its shipped default, error.log.
    QTest::addColumn<QStringList>("expected");

    const QString settings = u"/opt/jd/lumsettings.json"_s;
    const QString phrases = u"/opt/jd/phrases_v6.txt"_s;
    const QString user_settings = u"/home/ann/.config/jolking-dorvel/lumsettings.json"_s;
    const QString user_phrases = u"/home/ann/.config/jolking-dorvel/phrases_v6.txt"_s;
    const QString user_log = u"/home/ann/.local/state/jolking-dorvel/error.log"_s;

    // Files beside the program have no second place to fall back on, so both shipped entries are
    // empty.
    QTest::newRow("both writable: beside the program and in the current folder")
        << true << true << true
        << QStringList { settings, QString(), phrases, QString(), u"error.log"_s };
    QTest::newRow("read-only program folder: the user's files, the shipped ones as defaults")
        << false << true << true
        << QStringList { user_settings, settings, user_phrases, phrases, u"error.log"_s };
    // The two flags act apart: this one moves the log alone.
    QTest::newRow("read-only current folder: the user's state folder")
        << true << false << true
        << QStringList { settings, QString(), phrases, QString(), user_log };
    QTest::newRow("both read-only")
        << false << false << true
        << QStringList { user_settings, settings, user_phrases, phrases, user_log };
    // Nothing is writable and no other folder is known, so the result equals that of the first
    // row.
    QTest::newRow("no user folders: the places that fail visibly")
        << false << false << false
        << QStringList { settings, QString(), phrases, QString(), u"error.log"_s };
}

void TestDataPlaces::chooses()
{
    QFETCH(bool, program_dir_writable);
    QFETCH(bool, current_dir_writable);
    QFETCH(bool, user_folders_known);
    QFETCH(QStringList, expected);
    const UserFolders user = user_folders_known
        ? UserFolders { u"/home/ann/.config/jolking-dorvel"_s,
              u"/home/ann/.local/state/jolking-dorvel"_s }
        : UserFolders {};
    const DataPlaces places
        = choose_data_places(u"/opt/jd"_s, program_dir_writable, current_dir_writable, user);
    QCOMPARE((QStringList { places.settings_file, places.shipped_settings, places.phrases_file,
                 places.shipped_phrases, places.error_log }),
        expected);
}

void TestDataPlaces::user_folders_follow_the_environment_data()
{
    QTest::addColumn<QString>("config_home"); // null: unset
    QTest::addColumn<QString>("state_home");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("state");

#ifdef Q_OS_MACOS
    // Under the user's home, as the system names it.
    const QString own = u"/Library/Application Support/Jolking Dorvel"_s;
    QTest::newRow("the application's support folder, whatever XDG says")
        << u"/cfg"_s << u"/state"_s << own << own;
#else
    QTest::newRow("unset: under HOME")
        << QString() << QString() << u"/home/ann/.config/jolking-dorvel"_s
        << u"/home/ann/.local/state/jolking-dorvel"_s;
    // Unlike the strings in the row above, these are not null, so the variables do exist during
    // the test, with nothing in them.
    QTest::newRow("empty counts as unset")
        << u""_s << u""_s << u"/home/ann/.config/jolking-dorvel"_s
        << u"/home/ann/.local/state/jolking-dorvel"_s;
    QTest::newRow("set: the user's own")
        << u"/cfg"_s << u"/var/state/ann"_s << u"/cfg/jolking-dorvel"_s
        << u"/var/state/ann/jolking-dorvel"_s;
    QTest::newRow("trailing slashes")
        << u"/cfg/"_s << u"/state/"_s << u"/cfg/jolking-dorvel"_s << u"/state/jolking-dorvel"_s;
#endif
}

void TestDataPlaces::user_folders_follow_the_environment()
{
    QFETCH(QString, config_home);
    QFETCH(QString, state_home);
    QFETCH(QString, config);
    QFETCH(QString, state);
    QCoreApplication::setApplicationName(u"Jolking Dorvel"_s);
    // These objects restore the environment when the test returns, so whatever reads it,
    // kept_window_file included, has to be called before then. Fixing HOME gives the default rows
    // a known base.
    const Variable home("HOME", u"/home/ann"_s);
    const Variable config_variable("XDG_CONFIG_HOME", config_home);
    const Variable state_variable("XDG_STATE_HOME", state_home);
    const UserFolders folders = user_folders();
#ifdef Q_OS_MACOS
    // The home part of the path depends on the system, so only the ending is compared.
    QVERIFY2(folders.config.endsWith(config), qPrintable(folders.config));
    QCOMPARE(folders.state, folders.config);
#else
    // Cleaning removes doubled and trailing slashes, so /cfg//jolking-dorvel would count as
    // /cfg/jolking-dorvel.
    QCOMPARE(QDir::cleanPath(folders.config), config);
    QCOMPARE(QDir::cleanPath(folders.state), state);
#endif
    QCOMPARE(kept_window_file(), QDir(folders.state).filePath(u"window.json"_s));
}

void TestDataPlaces::reads_the_phrases_data()
{
    QTest::addColumn<bool>("program_dir_writable");
    QTest::addColumn<bool>("user_file");
    QTest::addColumn<QString>("read");

    QTest::newRow("writable folder: the file beside the program") << true << false << u"shipped"_s;
    QTest::newRow("writable folder: beside the program, whatever the user's folder holds")
        << true << true << u"shipped"_s;
    QTest::newRow("read-only folder, no user file: the shipped one")
        << false << false << u"shipped"_s;
    QTest::newRow("read-only folder with a user file: the user's") << false << true << u"own"_s;
}

void TestDataPlaces::reads_the_phrases()
{
    QFETCH(bool, program_dir_writable);
    QFETCH(bool, user_file);
    QFETCH(QString, read);
    QTemporaryDir program;
    QTemporaryDir config;
    write_file(program.filePath(u"phrases_v6.txt"_s), "shipped\n");
    if (user_file)
        write_file(config.filePath(u"phrases_v6.txt"_s), "own\n");
    // Only the configuration folder is given. The state folder matters to the log alone, which
    // stays in the current folder because that counts as writable.
    const DataPlaces places
        = choose_data_places(program.path(), program_dir_writable, true, { config.path(), {} });
    const PhraseSource source(places.phrases_file, {}, places.shipped_phrases);
    QCOMPARE(source.to_list(), QStringList { read });
}

void TestDataPlaces::follows_a_user_file_that_comes_and_goes()
{
    QTemporaryDir program;
    QTemporaryDir config;
    write_file(program.filePath(u"phrases_v6.txt"_s), "shipped\n");
    const DataPlaces places
        = choose_data_places(program.path(), false, true, { config.path(), {} });
    QStringList problems;
    // One source serves the whole test, so the later results show that it looks at the files again
    // when asked. Its callback refers to the problem list, which is declared first and so outlives
    // it.
    const PhraseSource source(
        places.phrases_file, [&](const QString &problem) { problems << problem; },
        places.shipped_phrases);
    QCOMPARE(source.to_list(), QStringList { u"shipped"_s });
    // Made while the program runs (Edit Phrases… or by hand), then edited: both are followed.
    write_file(places.phrases_file, "own\n");
    QCOMPARE(source.to_list(), QStringList { u"own"_s });
    write_file(places.phrases_file, "own\nand more\n");
    QCOMPARE(source.to_list(), (QStringList { u"own"_s, u"and more"_s }));
    // A user file that does not decode falls back as the shipped one would, and says why.
    write_file(places.phrases_file, "bad \xff\n");
    // The byte ff cannot occur in UTF-8, so the file exists but does not decode. The shipped file
    // stands in only for a missing user file, not for a bad one.
    QCOMPARE(source.to_list(), QStringList { FALLBACK_PHRASE });
    // The earlier read with no user file reported nothing; only the bad file counts as a problem.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.constFirst().contains(places.phrases_file), qPrintable(problems.first()));
    QVERIFY(QFile::remove(places.phrases_file));
    // The failure does not stick: with the user file gone, the shipped phrases are back.
    QCOMPARE(source.to_list(), QStringList { u"shipped"_s });
}

QTEST_GUILESS_MAIN(TestDataPlaces)
#include "test_data_places.moc"
