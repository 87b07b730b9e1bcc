// Runs the built program with command-line options, as a user would, with no display and no
// window system chosen: whatever it answers must come before any window system is opened.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Holds what one run left behind. Negative exit codes are the helper's own, -2 for no end in time
// and -3 for a crash, so they cannot match an expected code of 0, 1 or 2.
struct Run
{
    int exit_code = -1;
    QString out;
    QString err;
};

// An X display number that no server on this machine has taken.
QString free_display()
{
    int number = 987;
    while (QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number))
        || QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)))
        ++number;
    return u":%1"_s.arg(number);
}

// The environment holds variables (NAME=value) as its only window-system choice.
Run run_program(const QStringList &arguments, const QStringList &variables = {})
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DORVEL_PROGRAM), arguments);
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return { -2, {}, u"did not end within 20 s"_s };
    }
    if (program.exitStatus() != QProcess::NormalExit)
        return { -3, {}, u"crashed: "_s + QString::fromLocal8Bit(program.readAllStandardError()) };
    return { program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
        QString::fromLocal8Bit(program.readAllStandardError()) };
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_and_ends_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        // What standard output must hold, and standard error; empty means nothing at all.
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // The macros are joined to the text as neighbouring string literals, so both must be
        // defined as quoted strings.
        const QString version = u"Jolking Dorvel " DORVEL_VERSION "\n"_s;
        const QString usage = u"Usage: " DORVEL_PROGRAM " [options]\n"_s;
        QTest::newRow("--version") << QStringList { u"--version"_s } << 0 << version << QString();
        QTest::newRow("-v") << QStringList { u"-v"_s } << 0 << version << QString();
        QTest::newRow("--help") << QStringList { u"--help"_s } << 0 << usage << QString();
        QTest::newRow("-h") << QStringList { u"-h"_s } << 0 << usage << QString();
        QTest::newRow("help wins over version")
            << QStringList { u"--version"_s, u"--help"_s } << 0 << usage << QString();
        // Usage errors exit with 2 and write only to standard error: first the complaint, then the
        // usage. A valid option beside the bad one does not rescue the run.
        QTest::newRow("unknown option") << QStringList { u"--bogus"_s } << 2 << QString()
                                        << u"Unknown option 'bogus'.\n"_s + usage;
        QTest::newRow("unknown option beside --version") << QStringList { u"--version"_s,
            u"--bogus"_s } << 2 << QString() << u"Unknown option 'bogus'.\n"_s + usage;
        // QGuiApplication takes -platform for itself, so this refusal shows that the arguments are
        // judged before one sees them.
        QTest::newRow("a window-system option is not taken") << QStringList { u"-platform"_s,
            u"offscreen"_s } << 2 << QString() << u"Unknown option 'platform'.\n"_s + usage;
        QTest::newRow("an argument") << QStringList { u"phrases.txt"_s } << 2 << QString()
                                     << u"Unexpected argument 'phrases.txt'.\n"_s + usage;
        // To start, it needs a display: it says so, and Qt never aborts.
        QTest::newRow("no options, no display")
            << QStringList {} << 1 << QString()
            << u"Jolking Dorvel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY "
               "names a display.\n"_s;
    }

    void answers_and_ends()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = run_program(arguments);
        QVERIFY2(run.exit_code == exit_code,
            qPrintable(u"exit code %1, standard error: %2"_s.arg(run.exit_code).arg(run.err)));
        // The usage goes on with the options; the rest is exact.
        QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(out), qPrintable(run.out));
        // An empty expectation is tested separately, because every string starts with the empty
        // string and startsWith would accept stray output.
        QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), qPrintable(run.err));
        // Help goes to standard output and usage errors to standard error; joined, both get the
        // same check of the option list.
        const QString usage_text = run.out + run.err;
        if (usage_text.contains(u"Usage:"_s)) {
            QVERIFY2(usage_text.contains(u"--help"_s) && usage_text.contains(u"--version"_s),
                qPrintable(usage_text));
            // QCommandLineParser's standard help option brings help-all with it, and the usage
            // must not list that.
            QVERIFY2(!usage_text.contains(u"help-all"_s), qPrintable(usage_text));
        }
    }

    // A display named but not there (a stale DISPLAY), with no Wayland compositor either (an
    // empty runtime folder): one line and status 1, as with no display at all, never Qt's abort.
    void a_display_that_is_not_there_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: the program's choice
        QTest::addColumn<QString>("ending");
        QTest::newRow("the program's order") << ""
                                             << ", and no Wayland compositor answers.\n";
        QTest::newRow("the user's xcb") << "xcb"
                                        << ".\n";
    }

    void a_display_that_is_not_there()
    {
        QFETCH(QString, platform);
        QFETCH(QString, ending);
        const QTemporaryDir runtime;
        const QString display = free_display();
        QStringList variables { u"DISPLAY="_s + display, u"XDG_RUNTIME_DIR="_s + runtime.path() };
        if (!platform.isEmpty())
            variables << u"QT_QPA_PLATFORM="_s + platform;
        const Run run = run_program({}, variables);
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.err,
            u"Jolking Dorvel cannot open the X display "_s + display
                + u": no X server answers there, or it refused the connection"_s + ending);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
