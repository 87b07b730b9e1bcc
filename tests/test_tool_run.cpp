// The speech tool runner: exit statuses and signals are reported, a tool that never ends is
// stopped and reaped with whatever it started, and only a run being stopped is killed when the
// program ends.
#include "speech/tool_run.h"
#include "support/children.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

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
    void initTestCase()
    {
        QVERIFY(adopt_orphans());
        QFile plain(scratch.filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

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
        const QString plain = scratch.filePath("plain-file");
        QTest::newRow("not executable") << plain << QStringList {} << 20000ms
                                        << "Cannot start " + plain + ": Permission denied";
        // Status 124 is timeout's at its limit, not a tool's that ends well before it.
        QTest::newRow("status 124 within the limit")
            << "/bin/sh" << sh("exit 124") << 20000ms
            << "Speech tool /bin/sh failed: exit status 124";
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
        // A run ends with its group: what an exited tool leaves behind is ended too.
        QTest::newRow("exits, leaving a child")
            << "/bin/sh" << sh("sleep 600 & exit 0") << 20000ms << "";
        QTest::newRow("exits, leaving a child that ignores the request")
            << "/bin/sh" << sh("trap '' TERM; sleep 600 & exit 0") << 20000ms << "";
        // An ignored signal stays ignored across exec: only SIGKILL ends this one. The limit
        // leaves the shell time to set its trap, even on a loaded machine.
        QTest::newRow("never ends, ignores the request")
            << "/bin/sh" << sh("trap '' TERM; exec sleep 600") << 300ms
            << "Speech tool /bin/sh stopped: still running after 0.3 s, killed when it did not end";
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
                = run_and_wait({ "/bin/sh", { "-c", stuck, stuck_pid, asked } }, { 200ms, 600s });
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
            "Speech tool /bin/sh stopped: still running after 0.2 s, killed when it did not end");
        const pid_t speaking = pid_t(read_text(speaking_pid).toLongLong());
        QCOMPARE(::kill(speaking, 0), 0); // still speaking
        ::kill(speaking, SIGTERM);
        speaking_run.join();
        QCOMPARE(speaking_result.value_or(QString()),
            "Speech tool /bin/sh failed: ended by signal 15 (Terminated)");
        QVERIFY(no_child_left());
    }

private:
    QTemporaryDir scratch;
};

QTEST_GUILESS_MAIN(TestToolRun)
#include "test_tool_run.moc"
