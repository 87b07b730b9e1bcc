// One copy of the program per session: a second start brings the first's window forward and
// ends at once, saying nothing. Run on a private session bus (with_desktop.sh); the second
// start is the built program itself.
#include "app/single_instance.h"
#include "support/running_app.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A runtime folder in folder, as a session has: only its user may enter.
QString runtime_folder(const QString &folder)
{
    const QString path = folder + QStringLiteral("/runtime");
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Starts the built program on the offscreen platform with the given changes to the
// environment, in folder (where its error.log would go), and waits for it to end.
struct Start
{
    bool ended = false;
    int status = -1;
    QByteArray output;
};
Start start_program(const QString &folder, const QStringList &changes)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder(folder));
    for (const QString &change : changes)
        environment.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(DORVEL_PROGRAM), {});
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
        app->root->show();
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

private slots:
    void a_second_start_brings_the_first_forward()
    {
        // A connection of its own, so that the name goes when it closes.
        QDBusConnection bus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("first"));
        QVERIFY(bus.isConnected());
        QTemporaryDir folder;
        auto only = claim_only_instance(bus, folder.filePath("runtime"));
        QVERIFY(only != nullptr);
        QVERIFY(bus.interface()->isServiceRegistered(QString::fromLatin1(INSTANCE_SERVICE)));
        FirstCopy first;
        only->on_activate = [&] { first.app->bring_forward(); };
        QTRY_VERIFY(first.other.isActiveWindow());

        const Start second = start_program(folder.path(), {});
        QVERIFY(second.ended);
        QCOMPARE(second.status, 0);
        QCOMPARE(second.output, QByteArray()); // not a word, nor a failed greeting in error.log
        QVERIFY(!QFile::exists(folder.filePath("error.log")));
        QTRY_VERIFY(first.app->root->isActiveWindow());
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    }

    // Without a session bus, a lock file and a socket beside it stand in for the name. Another
    // folder (another session's runtime folder) has a copy of its own.
    void without_a_bus_the_lock_file_decides()
    {
        QTemporaryDir folder;
        const QString runtime = runtime_folder(folder.path());
        const QDBusConnection no_bus(QStringLiteral("no bus"));
        QVERIFY(!no_bus.isConnected());
        auto only = claim_only_instance(no_bus, runtime + "/jolking-dorvel");
        QVERIFY(only != nullptr);
        QVERIFY(claim_only_instance(no_bus, folder.filePath("another session")) != nullptr);
        FirstCopy first;
        int asked = 0;
        only->on_activate = [&] {
            ++asked;
            first.app->bring_forward();
        };
        QTRY_VERIFY(first.other.isActiveWindow());

        const Start second = start_program(folder.path(),
            { "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder.filePath("no-bus"),
                "XDG_RUNTIME_DIR=" + runtime });
        QVERIFY(second.ended);
        QCOMPARE(second.status, 0);
        QCOMPARE(second.output, QByteArray());
        QTRY_VERIFY(first.app->root->isActiveWindow());
        QCOMPARE(asked, 1);

        // A second claim in this process finds the first the same way.
        first.other.activateWindow();
        QTRY_VERIFY(first.other.isActiveWindow());
        QVERIFY(claim_only_instance(no_bus, runtime + "/jolking-dorvel") == nullptr);
        QTRY_COMPARE(asked, 2);
    }

    // The built program as the first copy: it owns the name once its window is up, and a
    // signal to end still keeps its window's place on the way out.
    void the_program_owns_the_name_and_keeps_its_place_at_a_signal()
    {
        QTemporaryDir folder;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder(folder.path()));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(DORVEL_PROGRAM), {});
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(
            bus->isServiceRegistered(QString::fromLatin1(INSTANCE_SERVICE)), 10000);
        QCOMPARE(start_program(folder.path(), {}).status, 0);
        QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());

        const QString kept = folder.filePath("jolking-dorvel/window.json");
        QVERIFY(!QFile::exists(kept)); // the window has not been moved
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // It ends by the signal, as it always did, with the place written first.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QString problem;
        QVERIFY2(read_kept_place(kept, &problem).has_value(), qPrintable(problem));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
