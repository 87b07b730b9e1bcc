// One copy of the program per session: a second start brings the first's window forward and
// ends at once, saying nothing. The second start is the built program itself; the temporary
// folder is one of the test's own.
#include "app/single_instance.h"
#include "support/running_app.h"

#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A runtime folder in folder, as a session has: only its user may enter.
QString runtime_folder(const QString &folder)
{
    const QString path = folder + QStringLiteral("/runtime");
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The program's environment: the offscreen platform, folder as its state and runtime folder,
// then the given changes ("NAME=value").
QProcessEnvironment environment_in(const QString &folder, const QStringList &changes = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder(folder));
    for (const QString &change : changes)
        environment.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
    return environment;
}

void start_in(QProcess &program, const QString &folder, const QStringList &changes)
{
    program.setProcessEnvironment(environment_in(folder, changes));
    program.setWorkingDirectory(folder); // where its error.log would go
    program.start(QStringLiteral(DORVEL_PROGRAM), {});
}

// Starts the built program in folder and waits for it to end.
struct Start
{
    bool ended = false;
    int status = -1;
    QByteArray output;
};
Start start_program(const QString &folder, const QStringList &changes = {})
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    start_in(program, folder, changes);
    Start start;
    // The first copy answers on this thread's loop, so the wait keeps it turning.
    start.ended = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 10000);
    if (!start.ended) {
        program.kill();
        program.waitForFinished();
    }
    start.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    start.output = program.readAll();
    return start;
}

// An application whose window is on the screen but not active: another window is.
struct FirstCopy
{
    FirstCopy()
        : app(std::nullopt, [](Services &services) { services.start_tasks = false; })
    {
        inside(*app).root->show();
        other.show();
        other.activateWindow();
    }
    RunningApp app;
    QWidget other;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir temporary;

private slots:
    void initTestCase()
    {
        // The fallback place, for this process and the programs it starts.
        qputenv("TMPDIR", temporary.path().toUtf8());
    }

    void a_second_start_brings_the_first_forward_data()
    {
        QTest::addColumn<QStringList>("second");
        QTest::newRow("with the session bus") << QStringList {};
        QTest::newRow("after the session bus went away")
            << QStringList { "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus" };
    }

    void a_second_start_brings_the_first_forward()
    {
        QFETCH(QStringList, second);
        QTemporaryDir folder;
        auto only = claim_only_instance(instance_places(environment_in(folder.path())));
        QVERIFY(only != nullptr);
        QVERIFY(only->place.startsWith(folder.filePath("runtime/")));
        FirstCopy first;
        int asked = 0;
        only->on_activate = [&] {
            ++asked;
            first.app->bring_forward();
        };
        QTRY_VERIFY(first.other.isActiveWindow());

        const Start start = start_program(folder.path(), second);
        QVERIFY(start.ended);
        QCOMPARE(start.status, 0);
        QCOMPARE(start.output, QByteArray()); // not a word, nor a failed greeting in error.log
        QVERIFY(!QFile::exists(folder.filePath("error.log")));
        QTRY_VERIFY(inside(*first.app).root->isActiveWindow());
        QCOMPARE(asked, 1);

        // A second claim in this process finds the first the same way.
        first.other.activateWindow();
        QTRY_VERIFY(first.other.isActiveWindow());
        QVERIFY(claim_only_instance(instance_places(environment_in(folder.path()))) == nullptr);
        QTRY_COMPARE(asked, 2);
    }

    // Another user's or display's copy is not this session's, and neither is one in another
    // runtime folder.
    void each_session_has_its_own_copy()
    {
        QTemporaryDir folder;
        QTemporaryDir other_folder;
        const auto places = [&](const QString &folder, const QStringList &changes) {
            return instance_places(environment_in(folder, changes));
        };
        const QStringList on_x = places(folder.path(), { "DISPLAY=:7", "WAYLAND_DISPLAY=" });
        QCOMPARE(on_x.size(), 2);
        QCOMPARE(
            QFileInfo(on_x[0]).fileName(), QStringLiteral("jolking-dorvel-%1-:7").arg(getuid()));
        QCOMPARE(on_x[1], QDir(temporary.path()).filePath(QFileInfo(on_x[0]).fileName()));
        QCOMPARE(
            QFileInfo(places(folder.path(), { "WAYLAND_DISPLAY=/run/x/wayland-3" })[0]).fileName(),
            QStringLiteral("jolking-dorvel-%1-wayland-3").arg(getuid()));

        std::vector<std::unique_ptr<OnlyInstance>> copies;
        for (const QStringList &where :
            { on_x, places(folder.path(), { "DISPLAY=:8", "WAYLAND_DISPLAY=" }),
                places(other_folder.path(), { "DISPLAY=:7", "WAYLAND_DISPLAY=" }) }) {
            copies.push_back(claim_only_instance(where));
            QVERIFY(copies.back() != nullptr);
            QCOMPARE(copies.back()->place, where[0]);
        }
    }

    // A runtime folder that cannot hold the lock file: the temporary folder does, the program says
    // so in a line, and a second start finds the first there.
    void an_unusable_runtime_folder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << "file";
        QTest::newRow("a folder where the file goes") << "folder in the way";
        QTest::newRow("read-only") << "read-only";
    }

    void an_unusable_runtime_folder()
    {
        QFETCH(QString, kind);
        if (kind == "read-only" && geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir folder;
        const QString runtime = folder.filePath("unusable");
        const QStringList changes = { "XDG_RUNTIME_DIR=" + runtime };
        const QStringList places = instance_places(environment_in(folder.path(), changes));
        QCOMPARE(places.size(), 2);
        if (kind == "file") {
            QFile file(runtime);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(kind == "read-only" ? runtime : places[0]));
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::ExeOwner);
        }

        QProcess program;
        start_in(program, folder.path(), changes);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += program.readAllStandardError()).contains(" instead\n"), 10000);
        const QStringList lines = QString::fromUtf8(said).split(u'\n').filter("Jolking Dorvel");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Jolking Dorvel cannot lock " + places[0] + " ("),
            qPrintable(lines[0]));
        QVERIFY2(lines[0].endsWith("; it locks " + places[1] + " instead"), qPrintable(lines[0]));
        QVERIFY(claim_only_instance(places) == nullptr);
        QVERIFY(program.state() == QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());
    }

    void no_usable_place_refuses_to_start()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString within = file.fileName() + "/lock";
        try {
            claim_only_instance({ within });
            QFAIL("claimed a place inside a file");
        } catch (const std::runtime_error &error) {
            const QString line = QString::fromStdString(error.what());
            QVERIFY2(
                line.startsWith("Jolking Dorvel cannot tell whether it runs already: it cannot "
                                "lock "
                    + within + " (cannot open it: "),
                qPrintable(line));
            QVERIFY(!line.contains(u'\n'));
        }
    }

    // The built program as the first copy: a second start finds it, and a signal to end still
    // keeps its window's place on the way out. The file it leaves behind is locked by the next
    // start, at once.
    void the_program_as_the_first_copy_and_the_file_it_leaves()
    {
        QTemporaryDir folder;
        const QStringList places = instance_places(environment_in(folder.path()));
        QProcess program;
        start_in(program, folder.path(), {});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(places[0]), 10000);
        QCOMPARE(start_program(folder.path()).status, 0);
        QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());

        const QString kept = folder.filePath("jolking-dorvel/window.json");
        QVERIFY(!QFile::exists(kept)); // the window has not been moved
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // It ends by the signal, with the place written first.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QString problem;
        QVERIFY2(read_kept_place(kept, &problem).has_value(), qPrintable(problem));

        QVERIFY(QFile::exists(places[0]));
        auto next = claim_only_instance(places);
        QVERIFY(next != nullptr);
        QCOMPARE(next->place, places[0]);
        QVERIFY(claim_only_instance(places) == nullptr);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
