// The speech tool runner: exit statuses and signals are reported, a tool that never ends is
// stopped and reaped with whatever it started, only a run being stopped is killed when the
// program ends, and one that is still speaking then ends at its limit at the latest, however the
// program ends and even when its reaper was killed first. One reaper serves every run.
#include "speech/tool_reaper.h"
#include "speech/tool_run.h"
#include "support/children.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

class TestToolRun : public QObject
{
    Q_OBJECT

private slots:
    // A tool, or a child of one, left behind by a run is still seen, and its end known at once.
    void initTestCase() { QVERIFY(adopt_orphans()); }

    void time_limit_data()
    {
        QTest::addColumn<double>("planned");
        QTest::addColumn<std::chrono::milliseconds>("limit");
        QTest::newRow("shortest segment") << 0.5 << std::chrono::milliseconds(20s);
        QTest::newRow("just under the floor") << 6.6 << std::chrono::milliseconds(20s);
        QTest::newRow("three times the plan") << 10.0 << std::chrono::milliseconds(30s);
        QTest::newRow("to the nearest millisecond") << 7.0004 << 21001ms;
    }

    void time_limit()
    {
        QFETCH(double, planned);
        QFETCH(std::chrono::milliseconds, limit);
        QCOMPARE(tool_time_limit(planned), limit);
    }

    void reports_how_the_tool_ended_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::chrono::milliseconds>("run_limit");
        QTest::addColumn<QString>("line");

        const auto sh = [](const QString &script) { return QStringList { "-c", script }; };
        QTest::newRow("success") << "/bin/true" << QStringList {} << 20000ms << "";
        QTest::newRow("finishes within its limit") << "/bin/sh" << sh("sleep 0.2") << 20000ms << "";
        QTest::newRow("non-zero status")
            << "/bin/sh" << sh("exit 3") << 20000ms << "Speech tool /bin/sh failed: exit status 3";
        QTest::newRow("crash") << "/bin/sh" << sh("kill -SEGV $$") << 20000ms
                               << "Speech tool /bin/sh failed: ended by signal 11 (Segmentation "
                                  "fault)";
        QTest::newRow("missing program")
            << "/nonexistent/speech-tool" << QStringList { "x" } << 20000ms
            << "Cannot start /nonexistent/speech-tool: No such file or directory";
        QTest::newRow("NUL in the text")
            << "/bin/true" << QStringList { QString("a") + QChar(0) + "b" } << 20000ms
            << "Cannot start /bin/true: an argument holds a NUL character";
        QTest::newRow("never ends, stops when asked")
            << "/bin/sh" << sh("exec sleep 600") << 100ms
            << "Speech tool /bin/sh stopped: still running after 0.1 s";
        // The request reaches the tool's whole process group: the child goes with the shell.
        QTest::newRow("never ends, nor does its child")
            << "/bin/sh" << sh("sleep 600 & wait") << 100ms
            << "Speech tool /bin/sh stopped: still running after 0.1 s";
        QTest::newRow("ends when asked, its child does not")
            << "/bin/sh" << sh("(trap '' TERM; exec sleep 600) & trap 'exit 143' TERM; wait")
            << 100ms << "Speech tool /bin/sh stopped: still running after 0.1 s";
        // An ignored signal stays ignored across exec: only SIGKILL ends this one.
        // The limit leaves the shell time to set its trap, even on a loaded machine.
        // A run ends with its group: what an exited tool leaves behind is ended too.
        QTest::newRow("exits, leaving a child")
            << "/bin/sh" << sh("sleep 600 & exit 0") << 20000ms << "";
        QTest::newRow("exits, leaving a child that ignores the request")
            << "/bin/sh" << sh("trap '' TERM; sleep 600 & exit 0") << 20000ms << "";
        QTest::newRow("never ends, ignores the request")
            << "/bin/sh" << sh("trap '' TERM; exec sleep 600") << 1000ms
            << "Speech tool /bin/sh stopped: still running after 1 s, killed when it did not end";
    }

    void reports_how_the_tool_ended()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(std::chrono::milliseconds, run_limit);
        QFETCH(QString, line);
        const auto result = run_and_wait({ program, arguments }, { run_limit, 200ms });
        QCOMPARE(result.value_or(QString()), line);
        QTRY_VERIFY(no_child_left());
    }

    void waits_for_the_tool_to_finish()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath("done");
        // The tool's last act is to leave a marker: it must be there when the call returns.
        QCOMPARE(run_and_wait({ "/bin/sh", { "-c", "sleep 0.2; touch \"$0\"", marker } }, { 20s }),
            std::nullopt);
        QVERIFY(QFile::exists(marker));
    }

    void ending_the_program_kills_only_runs_being_stopped()
    {
        QTemporaryDir dir;
        const QString stuck_pid = dir.filePath("stuck.pid");
        const QString asked = dir.filePath("asked");
        const QString speaking_pid = dir.filePath("speaking.pid");
        // Notes the request to stop and goes on: only SIGKILL ends it, and its grace is long.
        const QString stuck = "echo $$ > \"$0\"; trap 'touch \"$1\"' TERM; "
                              "while :; do sleep 0.02; done";
        std::optional<QString> stuck_result;
        std::atomic<bool> stuck_done { false };
        std::thread stuck_run([&] {
            stuck_result
                = run_and_wait({ "/bin/sh", { "-c", stuck, stuck_pid, asked } }, { 1000ms, 600s });
            stuck_done = true;
        });
        // Speaks well within its limit.
        std::optional<QString> speaking_result;
        std::thread speaking_run([&] {
            speaking_result = run_and_wait(
                { "/bin/sh", { "-c", "echo $$ > \"$0\"; exec sleep 600", speaking_pid } },
                { 600s });
        });
        QTRY_VERIFY(QFile::exists(asked));
        QTRY_VERIFY(!read_text(speaking_pid).isEmpty());

        end_given_up_tools();

        QTRY_VERIFY(stuck_done.load());
        stuck_run.join();
        QCOMPARE(stuck_result.value_or(QString()),
            "Speech tool /bin/sh stopped: still running after 1 s");
        const pid_t speaking = pid_t(read_text(speaking_pid).toLongLong());
        QCOMPARE(::kill(speaking, 0), 0); // still speaking
        ::kill(speaking, SIGTERM);
        speaking_run.join();
        QCOMPARE(speaking_result.value_or(QString()),
            "Speech tool /bin/sh failed: ended by signal 15 (Terminated)");
        QVERIFY(no_child_left());
    }

    void runs_share_one_reaper()
    {
        QTemporaryDir dir;
        // Each tool notes its pid and this process's children while it runs.
        const QString script = "echo $$ > \"$0\"; cat /proc/$PPID/task/*/children >> \"$0\"";
        for (int run = 0; run < 10; ++run) {
            QCOMPARE(
                run_and_wait(
                    { "/bin/sh", { "-c", script, dir.filePath(QString::number(run)) } }, { 20s }),
                std::nullopt);
        }
        const pid_t reaper = tool_reaper_pid();
        QVERIFY(reaper > 0);
        QCOMPARE(::kill(reaper, 0), 0);
        for (int run = 0; run < 10; ++run) {
            QStringList seen = read_text(dir.filePath(QString::number(run)))
                                   .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            QVERIFY(!seen.isEmpty());
            const QString tool = seen.takeFirst();
            seen.sort();
            QStringList expected { tool, QString::number(reaper) };
            expected.sort();
            QCOMPARE(seen, expected); // the tool and the one reaper, nothing more
        }
    }

    void a_tool_outlives_the_program_only_to_its_limit_data()
    {
        QTest::addColumn<bool>("start_first");
        QTest::addColumn<bool>("reaper_killed");
        QTest::addColumn<bool>("group_killed");
        // The fork has a copy of this process's connection to its reaper, which must not serve:
        // that reaper never sees the fork go.
        QTest::newRow("reaper started first") << true << false << false;
        QTest::newRow("reaper started by the run") << false << false << false;
        QTest::newRow("reaper killed before the run") << true << true << false;
        // As a shell's job control or a session's end does it: the reaper is in none of it.
        QTest::newRow("the program's whole group killed") << true << false << true;
    }

    void a_tool_outlives_the_program_only_to_its_limit()
    {
        QFETCH(bool, start_first);
        QFETCH(bool, reaper_killed);
        QFETCH(bool, group_killed);
        QVERIFY(start_tool_reaper()); // the one the fork inherits
        QTemporaryDir dir;
        const QString tool_pid = dir.filePath("tool.pid");
        const QString child_pid = dir.filePath("child.pid");
        // A wrapper that waits for its child, and neither would ever end. Its output goes
        // elsewhere: only the program and its reaper have the program's.
        const QString script
            = "exec >/dev/null; echo $$ > \"$0\"; sleep 600 & echo $! > \"$1\"; wait";
        const auto limit = 1500ms;
        // The program's output, read to its end as by a caller that waits for the program, on
        // its standard output and on a descriptor of its own, which no tool inherits.
        int output[2];
        QCOMPARE(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
        QElapsedTimer clock;
        clock.start();
        const pid_t program = ::fork();
        QVERIFY(program >= 0);
        if (program == 0) {
            ::close(output[0]);
            ::dup2(output[1], STDOUT_FILENO);
            if (group_killed)
                ::setpgid(0, 0);
            if (start_first && !start_tool_reaper())
                ::_exit(1);
            if (reaper_killed) {
                // Dead but not reaped, as when it is killed from outside while the program runs.
                const pid_t reaper = tool_reaper_pid();
                siginfo_t info {};
                if (reaper <= 0 || ::kill(reaper, SIGKILL) != 0
                    || ::waitid(P_PID, id_t(reaper), &info, WEXITED | WNOWAIT) != 0)
                    ::_exit(1);
            }
            run_and_wait({ "/bin/sh", { "-c", script, tool_pid, child_pid } }, { limit, 600s });
            ::_exit(0);
        }
        QTRY_VERIFY(!read_text(child_pid).isEmpty());
        // The program ends as abruptly as it can: no handler, no cleanup of its own.
        ::kill(group_killed ? -program : program, SIGKILL);
        ::close(output[1]);
        QTRY_VERIFY(gone(program));
        // The reaper, which outlives the program, holds none of its output.
        char byte = 0;
        QCOMPARE(::read(output[0], &byte, 1), 0);
        ::close(output[0]);
        const pid_t tool = pid_t(read_text(tool_pid).toLongLong());
        const pid_t child = pid_t(read_text(child_pid).toLongLong());
        if (clock.elapsed() < limit.count() - 300) {
            // Within its limit the tool may finish, as any speech does when the program ends.
            QVERIFY(!gone(tool));
            QVERIFY(!gone(child));
        }
        QTRY_VERIFY_WITH_TIMEOUT(gone(tool) && gone(child), 10000);
        QCOMPARE_LT(clock.elapsed(), limit.count() + 1000);
        QTRY_VERIFY(no_child_left()); // the program's reaper too, once its last group has gone
    }
};

QTEST_GUILESS_MAIN(TestToolRun)
#include "test_tool_run.moc"
