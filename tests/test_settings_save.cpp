// Saving the settings: the exact bytes, through a file that replaces the old one in one step,
// so that a failure part way, or two copies saving at once, never leave a torn file.
#include "settings/settings_file.h"
#include "support/file_obstacles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// The text for a failed open equals no content these tests expect, so a missing or unreadable file
// shows up as a failed comparison.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// QVERIFY and QCOMPARE return from the function they stand in, here only this helper. The test is
// marked as failed, but its caller goes on. Opening for writing alone empties an existing file
// first.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSettingsSave : public QObject
{
    Q_OBJECT

private slots:
    void writes_the_exact_form()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a/b/settings.json");
        write_settings_file(path, 1, 2); // the folders are made
        QCOMPARE(read_all(path), QByteArray("{\"min_interval\": 1, \"max_interval\": 2}"));
        // The 500 blanks are longer than the next text, so a save that wrote over the old bytes
        // without cutting the file would leave some of them at the end.
        write_bytes(path, QByteArray(500, ' '));
        write_settings_file(path, -3, 40);
        QCOMPARE(read_all(path), QByteArray("{\"min_interval\": -3, \"max_interval\": 40}"));
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(read_settings_file(path), (IntervalSettings { -3, 40 }));
        // Nothing is left beside it.
        QCOMPARE(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList { "settings.json" });
    }

    void removes_what_a_killed_save_left()
    {
        // A save killed before its new file took the old one's place leaves it beside the file;
        // the next save removes it, but not the new file of a save that may still be under way.
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        // Leaves a file with cut-off JSON and a chosen age. The flush must come before the time is
        // set: bytes still buffered would be written on closing and make the file look new again.
        const auto leave = [&](const QString &name, int seconds_ago) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"min_interval\": 1");
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds_ago),
                QFileDevice::FileModificationTime));
        };
        leave("settings.json.Ab3dE9", 3600);
        // Same form of name as the file above but one second old, so it may belong to a running
        // save and has to stay. The hour-old one goes.
        leave("settings.json.Zz0000", 1);
        leave("settings.json.bak", 3600); // not the name of a save's new file
        leave("other.json.Ab3dE9", 3600);
        write_settings_file(path, 7, 8);
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        // A plain sort compares character codes, which puts "Zz0000" before "bak"; the expected
        // list relies on this order.
        left.sort();
        QCOMPARE(left,
            (QStringList { "other.json.Ab3dE9", "settings.json", "settings.json.Zz0000",
                "settings.json.bak" }));
    }

    void keeps_the_link_and_the_permissions()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("real");
        const QString target = dir.filePath("real/settings.json");
        const QString link = dir.filePath("settings.json");
        write_bytes(target, "{}");
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(target, permissions));
        // The link's target is relative, so it is resolved from the folder that holds the link.
        // Saving has to follow it, as a file renamed onto the link's own path would replace the
        // link and leave the target with its old bytes.
        QVERIFY(QFile::link("real/settings.json", link));

        write_settings_file(link, 5, 6);

        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_all(target), format_settings(5, 6));
        // Selects Qt's owner, group and other bits. It leaves out the 0x0700 group, which
        // describes the current user and is not part of the permissions set above.
        const auto owner_group_other = QFile::Permissions(0x7077);
        QCOMPARE(QFileInfo(target).permissions() & owner_group_other, permissions);
    }

    void a_failed_save_leaves_the_old_file_data()
    {
        QTest::addColumn<QString>("where"); // the settings file, relative to the test's folder
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason"); // the end of the message
        // Each names the folder, then the system's reason or what is in the way.
        QTest::newRow("folder cannot be made")
            << "plain_file/settings.json"
            << "parent is a file"
            << "plain_file: the file %1/plain_file is in the way";
        QTest::newRow("folder not allowed") << "sub/settings.json"
                                            << "immutable"
                                            << "cannot create the folder %1/sub: Operation not "
                                               "permitted";
        // The message names the whole folder asked for, although "sub" is the first one that
        // cannot be made.
        QTest::newRow("folder above it not allowed")
            << "sub/deeper/settings.json"
            << "immutable"
            << "cannot create the folder %1/sub/deeper: Operation not permitted";
        QTest::newRow("folder in the file's place") << "settings.json"
                                                    << "folder"
                                                    << "it is a folder";
        // The write's own reason, not the one cancelling the write would put in its place.
        QTest::newRow("stops part way through the write") << "settings.json"
                                                          << "size limit"
                                                          << "cannot write it: File too large";
        QTest::newRow("full disk") << "settings.json"
                                   << "full disk"
                                   << "cannot write it: No space left on device";
        // Not swapped for a regular file: a link to /dev/zero would have a file made in /dev.
        QTest::newRow("link to a FIFO") << "settings.json"
                                        << "link to a FIFO"
                                        << "it is not a regular file";
        QTest::newRow("immutable folder") << "settings.json"
                                          << "immutable"
                                          << "Operation not permitted";
    }

    void a_failed_save_leaves_the_old_file()
    {
        QFETCH(QString, where);
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        reason = reason.arg(dir.path());
        // Declared after dir and therefore destroyed before it, so the full disk is gone by the
        // time dir deletes its folder.
        std::optional<FullDisk> full;
        if (obstacle == "full disk") {
            full.emplace(dir.path());
            if (!full->mounted)
                QSKIP("cannot mount a file system here");
        }
        const QString path = dir.filePath(where);
        const QByteArray old_bytes = format_settings(20, 30);
        // The FIFO lives in a second folder so that the tested one holds just the link, and the
        // count of entries at the end stays at one.
        QTemporaryDir elsewhere;
        const QString fifo = elsewhere.filePath("fifo");
        if (obstacle == "link to a FIFO") {
            QVERIFY(make_fifo(fifo));
            QVERIFY(QFile::link(fifo, path));
        } else if (obstacle == "parent is a file")
            write_bytes(dir.filePath("plain_file"), old_bytes);
        else if (obstacle == "folder")
            QVERIFY(QDir(dir.path()).mkdir(where));
        else if (!where.contains('/'))
            write_bytes(path, old_bytes);

        // The disk is filled only now, because the old settings file had to be written to it
        // first.
        if (full)
            full->fill();
        std::optional<std::runtime_error> error;
        {
            // Both obstacles live only in this block. They start after the old files are in place
            // and end before the checks below and before the temporary folder is removed.
            std::optional<FileSizeLimit> limit;
            std::optional<ImmutableFolder> immutable;
            if (obstacle == "size limit")
                limit.emplace();
            if (obstacle == "immutable") {
                immutable.emplace(dir.path());
                if (!immutable->set)
                    QSKIP("this file system cannot make a folder immutable");
            }
            try {
                // These numbers differ from the 20 and 30 in the old file, so a save that got
                // through in part would show in the comparison.
                write_settings_file(path, 1234567, 7654321);
            } catch (const std::runtime_error &thrown) {
                // The exception is copied so that its message can be checked after the block. Only
                // std::runtime_error and types derived from it are caught; another type would
                // leave the test function.
                error = thrown;
            }
        }
        QVERIFY2(error, "no exception");
        QVERIFY2(QString::fromUtf8(error->what()).startsWith("Cannot save the settings to " + path),
            error->what());
        QVERIFY2(QString::fromUtf8(error->what()).contains(reason), error->what());
        if (obstacle == "parent is a file")
            QCOMPARE(read_all(dir.filePath("plain_file")), old_bytes);
        else if (obstacle == "folder")
            QVERIFY(QFileInfo(path).isDir());
        else if (obstacle == "link to a FIFO")
            QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        else if (where.contains('/'))
            QVERIFY(!QFileInfo::exists(dir.filePath("sub")));
        else
            QCOMPARE(read_all(path), old_bytes);
        // QDir::System is needed to list the link to the FIFO. One entry is expected: the old
        // file, the folder, the plain file or the link. In the immutable rows with a slash nothing
        // was put there beforehand, so the count is 0.
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
            obstacle == "immutable" && where.contains('/') ? 0 : 1); // nothing left behind
    }

    void copies_saving_at_once_never_mix()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        const QByteArray first = format_settings(1, 2);
        const QByteArray second = format_settings(100000, 222222);
        // The file has to exist before the threads start, or the first read could find nothing and
        // count as a torn one.
        write_settings_file(path, 1, 2);
        std::atomic<bool> stop { false };
        std::atomic<bool> failed { false };
        // An exception that left a thread's function would end the whole program, so it is caught
        // here and passed on as a flag for the main thread to check after joining.
        const auto saver = [&](qint64 min, qint64 max) {
            try {
                while (!stop)
                    write_settings_file(path, min, max);
            } catch (const std::exception &) {
                failed = true;
            }
        };
        std::thread one(saver, 1, 2);
        std::thread two(saver, 100000, 222222);
        int reads = 0;
        QByteArray seen;
        for (; reads < 2000; ++reads) {
            seen = read_all(path);
            // A plain break instead of a QVERIFY: returning here would destroy threads that are
            // still joinable, which ends the program. The offending bytes stay in seen for the
            // check after the joins. The two texts differ in length and digits, and a moment
            // without a readable file counts as a failure too.
            if (seen != first && seen != second)
                break;
        }
        stop = true;
        one.join();
        two.join();
        QVERIFY2(seen == first || seen == second, seen.constData());
        QVERIFY(!failed);
    }
};

QTEST_GUILESS_MAIN(TestSettingsSave)
#include "test_settings_save.moc"
