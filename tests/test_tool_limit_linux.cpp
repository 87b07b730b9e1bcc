// A speech tool outlives the program that started it only to its limit, however the program
// ends: timeout leads the tool's group. Within the limit the tool may finish, as any speech does
// when the program ends. The program is this test run again with --speak.
#include "speech/tool_run.h"
#include "support/children.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto LIMIT = 300ms;
constexpr auto GRACE = 200ms;

// The program: one run of a wrapper that waits for its child, neither of which would ever end.
int speak(const char *tool_pid, const char *child_pid)
{
    const QString script = "echo $$ > \"$0\"; sleep 600 & echo $! > \"$1\"; wait";
    run_and_wait({ "/bin/sh", { "-c", script, tool_pid, child_pid } }, { LIMIT, GRACE });
    return 0;
}

pid_t read_pid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toLongLong()) : 0;
}

} // namespace

class TestToolLimit : public QObject
{
    Q_OBJECT

private slots:
    // The tool and its child, orphaned when the program is killed, come to this process.
    void initTestCase() { QVERIFY(adopt_orphans()); }

    void a_tool_outlives_the_program_only_to_its_limit_data()
    {
        QTest::addColumn<bool>("group_killed");
        QTest::newRow("the program killed") << false;
        // As a shell's job control or a session's end does it: the tool's group is its own.
        QTest::newRow("the program's whole group killed") << true;
    }

    void a_tool_outlives_the_program_only_to_its_limit()
    {
        QFETCH(bool, group_killed);
        QTemporaryDir dir;
        const QString tool_pid = dir.filePath("tool.pid");
        const QString child_pid = dir.filePath("child.pid");
        QProcess program;
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setArguments({ "--speak", tool_pid, child_pid });
        program.setChildProcessModifier([] { ::setpgid(0, 0); });
        QElapsedTimer clock;
        clock.start();
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY(read_pid(child_pid) > 0);
        const pid_t tool = read_pid(tool_pid);
        const pid_t child = read_pid(child_pid);
        // The program ends as abruptly as it can: no handler, no cleanup of its own.
        ::kill(group_killed ? -pid_t(program.processId()) : pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished());
        if (clock.elapsed() < LIMIT.count() - 150) {
            QVERIFY(!gone(tool));
            QVERIFY(!gone(child));
        }
        QTRY_VERIFY_WITH_TIMEOUT(gone(tool) && gone(child), 5000);
        QCOMPARE_LT(clock.elapsed(), LIMIT.count() + 1000);
        QTRY_VERIFY(no_child_left()); // timeout too
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--speak") == 0)
        return speak(argv[2], argv[3]);
    TestToolLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tool_limit_linux.moc"
