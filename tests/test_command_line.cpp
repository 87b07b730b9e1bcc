// Runs the built program with command-line options, as a user would, with no display and no
// window system chosen: whatever it answers must come before any window system is opened.
#include <QProcess>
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

// Starts the program in a copy of this process's environment and collects both output streams once
// it has ended. Failures come back as a Run with the reason in err, so the caller's message can
// show it.
Run run_program(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these gone the program can find no display, and no platform plugin is preselected, even
    // when the tests run inside a desktop session.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DORVEL_PROGRAM), arguments);
    // Also false when the program could not be started at all, which then gives the same -2.
    if (!program.waitForFinished(20000)) {
        program.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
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
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
