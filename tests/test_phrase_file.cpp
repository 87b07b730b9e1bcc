#include "behaviour/phrase_source.h"
#include "support/file_obstacles.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

class TestPhraseFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void parse_data();
    void parse();
    void parse_rejects_invalid_utf8_data();
    void parse_rejects_invalid_utf8();
    void load_reads_file();
    void load_falls_back_data();
    void load_falls_back();
    void large_file_reads_as_the_whole_text_splits();
    void a_fifo_is_refused_at_once();
    void picks_follow_the_file();
    void a_file_rewritten_during_a_pick_gives_a_line_of_the_old_one();
    void picks_while_new_files_are_saved_are_whole_lines();

private:
    QTemporaryDir scratch;
    QString write_file(const QString &name, const QByteArray &bytes);
};

QString TestPhraseFile::write_file(const QString &name, const QByteArray &bytes)
{
    const QString path = scratch.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPhraseFile::init()
{
    QVERIFY(scratch.isValid());
    // Loading is silent whatever goes wrong.
    QTest::failOnWarning(QRegularExpression(u"."_s));
}

void TestPhraseFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("line_feeds") << QByteArray("one\ntwo\n") << QStringList { u"one"_s, u"two"_s };
    QTest::newRow("carriage_return_line_feeds")
        << QByteArray("one\r\ntwo\r\n") << QStringList { u"one"_s, u"two"_s };
    QTest::newRow("lone_carriage_returns")
        << QByteArray("one\rtwo\r") << QStringList { u"one"_s, u"two"_s };
    QTest::newRow("mixed_line_ends")
        << QByteArray("a\nb\r\nc\rd") << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    QTest::newRow("no_final_line_end")
        << QByteArray("one\ntwo") << QStringList { u"one"_s, u"two"_s };
    QTest::newRow("trimmed_and_blank_skipped")
        << QByteArray("  Hi  \n\nHi") << QStringList { u"Hi"_s, u"Hi"_s };
    QTest::newRow("unicode_white_space_trimmed")
        << QByteArray("\u00A0Hi\u3000\t\n") << QStringList { u"Hi"_s };
    QTest::newRow("inner_white_space_kept")
        << QByteArray("  Good  morning \n") << QStringList { u"Good  morning"_s };
    // Only the three line ends split; other separators stay inside the phrase.
    QTest::newRow("form_feed_not_a_line_end") << QByteArray("a\fb") << QStringList { u"a\fb"_s };
    QTest::newRow("vertical_tab_not_a_line_end") << QByteArray("a\vb") << QStringList { u"a\vb"_s };
    QTest::newRow("next_line_not_a_line_end")
        << QByteArray("a\u0085b") << QStringList { u"a\u0085b"_s };
    QTest::newRow("line_separator_not_a_line_end")
        << QByteArray("a\u2028b") << QStringList { u"a\u2028b"_s };
    QTest::newRow("order_and_duplicates_kept")
        << QByteArray("b\na\nb") << QStringList { u"b"_s, u"a"_s, u"b"_s };
    QTest::newRow("no_comment_syntax")
        << QByteArray("# hash\n// slashes") << QStringList { u"# hash"_s, u"// slashes"_s };
    QTest::newRow("beyond_ascii") << QByteArray("Grüß dich \U0001F600")
                                  << QStringList { u"Grüß dich \U0001F600"_s };
    QTest::newRow("byte_order_mark_dropped")
        << QByteArray("\xEF\xBB\xBFHi") << QStringList { u"Hi"_s };
    QTest::newRow("byte_order_mark_inside_kept")
        << QByteArray("a\n\xEF\xBB\xBF\n") << QStringList { u"a"_s, u"\uFEFF"_s };
    QTest::newRow("empty") << QByteArray() << QStringList {};
    QTest::newRow("only_blank_lines") << QByteArray(" \n\t\r\n\r") << QStringList {};
}

void TestPhraseFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    const std::optional<QStringList> phrases = parse_phrases(bytes);
    QVERIFY(phrases.has_value());
    QCOMPARE(*phrases, expected);
}

void TestPhraseFile::parse_rejects_invalid_utf8_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("bad_byte_on_line_3") << QByteArray("one\ntwo\nth\xFFree\nfour");
    QTest::newRow("cut_short_at_the_end") << QByteArray("one\ntwo \xE2\x82");
    QTest::newRow("lone_continuation_byte") << QByteArray("\x80");
    QTest::newRow("overlong_form") << QByteArray("\xC0\xAF");
    QTest::newRow("encoded_surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("past_last_code_point") << QByteArray("\xF4\x90\x80\x80");
}

void TestPhraseFile::parse_rejects_invalid_utf8()
{
    QFETCH(QByteArray, bytes);

    QVERIFY(!parse_phrases(bytes).has_value());
}

void TestPhraseFile::load_reads_file()
{
    const QString path = write_file(u"phrases.txt"_s, "Hello\r\n\r\n  Bye \n");

    QCOMPARE(load_phrase_file(path).phrases, (QStringList { u"Hello"_s, u"Bye"_s }));
}

void TestPhraseFile::load_falls_back_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why"); // what the loader says, after the path; nothing when empty

    QTest::newRow("missing_file") << scratch.filePath(u"missing.txt"_s) << QString();
    QTest::newRow("path_is_a_folder") << scratch.path() << u"it is not a regular file"_s;
    QTest::newRow("invalid_utf8") << write_file(
        u"invalid.txt"_s, "good\nalso good\nbad \xFF\nlast\n")
                                  << u"line 3 is not valid UTF-8"_s;
    // Blank lines count, a carriage return + line feed is one line end, the mark is no line.
    QTest::newRow("every_line_end_counts") << write_file(u"line_ends.txt"_s,
        "\xEF\xBB\xBF"
        "a\r\n\r\n \rb\n\xC0\xAF\n") << u"line 5 is not valid UTF-8"_s;
    QByteArray long_file;
    for (int line = 0; line < 400000; ++line)
        long_file += "Line of the long file\n";
    QTest::newRow("bad_line_past_megabytes") << write_file(u"long.txt"_s,
        long_file + "ok\n\xE2\x82\n") << u"line 400002 is not valid UTF-8"_s;
    QTest::newRow("every_line_end_counts_past_megabytes") << write_file(u"long_line_ends.txt"_s,
        long_file + "a\r\n\r\n \rb\n\xC0\xAF\n") << u"line 400005 is not valid UTF-8"_s;
}

void TestPhraseFile::load_falls_back()
{
    QFETCH(QString, path);
    QFETCH(QString, why);

    const LoadedPhrases loaded = load_phrase_file(path);
    QCOMPARE(loaded.phrases, QStringList { FALLBACK_PHRASE });
    QCOMPARE(loaded.problem,
        why.isEmpty() ? QString() : u"Cannot use the phrase file "_s + path + u": "_s + why);
}

void TestPhraseFile::large_file_reads_as_the_whole_text_splits()
{
    // Several megabytes of short and very long lines, every line end, blank lines and white
    // space beyond ASCII: it must give what decoding the whole text and splitting it at any
    // line end gives.
    const char *const pieces[] = { "Hello", "  Grüß dich  ", "\u00A0\u3000", "", "\t",
        "Пора пить чай... или кофе?", "\U0001F600 x", "\u2028", "a\u0085b" };
    const char *const ends[] = { "\n", "\r\n", "\r" };
    QRandomGenerator random(15);
    QByteArray bytes;
    while (bytes.size() < 9'000'000) {
        bytes += pieces[random.bounded(int(std::size(pieces)))];
        // Now and then a line of hundreds of kilobytes.
        if (random.bounded(500) == 0)
            bytes += QByteArray(random.bounded(600'000), 'w');
        bytes += ends[random.bounded(int(std::size(ends)))];
    }
    QStringList expected;
    for (const QString &line :
        QString::fromUtf8(bytes).split(QRegularExpression(u"\r\n|\r|\n"_s))) {
        if (!line.trimmed().isEmpty())
            expected.append(line.trimmed());
    }

    const LoadedPhrases loaded = load_phrase_file(write_file(u"large.txt"_s, bytes));
    QCOMPARE(loaded.problem, QString());
    QCOMPARE(loaded.phrases.size(), expected.size());
    QCOMPARE(loaded.phrases, expected);
}

namespace {

// Sets a file's modification time seconds_ago before now, as an edit made then would have: the
// source must notice the change by the file's own description, not by its having just been
// written.
void age(const QString &path, int seconds_ago)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-seconds_ago), QFileDevice::FileModificationTime));
}

// Every phrase a source can give at this moment: each index drawn once.
QStringList every_pick(const PhraseSource &source)
{
    QStringList picked;
    for (qsizetype index = 0;; ++index) {
        qsizetype size = 0;
        const auto phrase = source.pick([&](qint64, qint64 high) {
            size = qsizetype(high) + 1;
            return std::min<qint64>(index, high);
        });
        if (!phrase)
            return picked;
        picked.append(*phrase);
        if (index + 1 >= size)
            return picked;
    }
}

} // namespace

void TestPhraseFile::a_fifo_is_refused_at_once()
{
    // Opening a FIFO for reading waits for a writer, for ever if none comes.
    const QString fifo = scratch.filePath(u"fifo.txt"_s);
    QVERIFY(make_fifo(fifo));
    FifoWatch watch({ QFile::encodeName(fifo) });
    const LoadedPhrases loaded = load_phrase_file(fifo);
    QVERIFY2(watch.in_time(), "the loader waited on the FIFO");
    QCOMPARE(loaded.phrases, QStringList { FALLBACK_PHRASE });
    QCOMPARE(
        loaded.problem, u"Cannot use the phrase file "_s + fifo + u": it is not a regular file"_s);
}

void TestPhraseFile::picks_follow_the_file()
{
    // One file edited every way while the source is in use; after each edit, every pick is a
    // whole line of the file as it then is, and a file that does not count is reported once.
    const QString path = scratch.filePath(u"live.txt"_s);
    QFile::remove(path);
    int seconds_ago = 3600;
    const auto write = [&](const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        QVERIFY(file.open(mode));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        age(path, seconds_ago--); // each edit a second after the one before
    };
    write("Alpha one\nBravo two\nCharlie three\n", QIODevice::WriteOnly);
    QStringList reports;
    const PhraseSource source(path, [&](const QString &problem) { reports.append(problem); });
    QCOMPARE(
        every_pick(source), (QStringList { u"Alpha one"_s, u"Bravo two"_s, u"Charlie three"_s }));

    // Cut short in the middle of a line: what is left of it is the file's last line now.
    QVERIFY(QFile::resize(path, 14));
    age(path, seconds_ago--);
    QCOMPARE(every_pick(source), (QStringList { u"Alpha one"_s, u"Brav"_s }));

    // Written in place, as many editors save: shorter, then longer.
    write("Delta\n", QIODevice::WriteOnly | QIODevice::Truncate);
    QCOMPARE(every_pick(source), QStringList { u"Delta"_s });
    write("Echo four\nFoxtrot five\nGolf six\nHotel seven\n",
        QIODevice::WriteOnly | QIODevice::Truncate);
    QCOMPARE(every_pick(source),
        (QStringList { u"Echo four"_s, u"Foxtrot five"_s, u"Golf six"_s, u"Hotel seven"_s }));

    // The same size, changed in place without truncating.
    write("ECHO", QIODevice::ReadWrite);
    QCOMPARE(every_pick(source).first(), u"ECHO four"_s);

    // Replaced by a new file renamed over it.
    const QString fresh = scratch.filePath(u"fresh.txt"_s);
    QFile::remove(fresh);
    {
        QFile file(fresh);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("India\nJuliet\n");
    }
    age(fresh, seconds_ago--);
    QCOMPARE(
        ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    QCOMPARE(every_pick(source), (QStringList { u"India"_s, u"Juliet"_s }));
    QCOMPARE(reports, QStringList());

    // No longer valid UTF-8: the fallback, reported once however often it is picked.
    write("Kilo\nLi\xFFma\n", QIODevice::WriteOnly | QIODevice::Truncate);
    QCOMPARE(every_pick(source), QStringList { FALLBACK_PHRASE });
    QCOMPARE(every_pick(source), QStringList { FALLBACK_PHRASE });
    QCOMPARE(reports,
        QStringList { u"Cannot use the phrase file "_s + path + u": line 2 is not valid UTF-8"_s });

    // Removed: the fallback, silently, as at start; created again: its phrases.
    QVERIFY(QFile::remove(path));
    QCOMPARE(every_pick(source), QStringList { FALLBACK_PHRASE });
    write("Mike\n", QIODevice::WriteOnly);
    QCOMPARE(every_pick(source), QStringList { u"Mike"_s });
    QCOMPARE(reports.size(), 1);
}

void TestPhraseFile::a_file_rewritten_during_a_pick_gives_a_line_of_the_old_one()
{
    // The draw falls between the look at the file and the pick: the file is rewritten in place
    // right there, longer, without truncating it first. The pick is made from the phrases read
    // before, whole, never from bytes of the new file at the old places.
    const QString path = write_file(u"during.txt"_s, "Alpha one\nBravo two\n");
    age(path, 3600);
    const PhraseSource source(path, {});
    bool rewritten = false;
    const auto phrase = source.pick([&](qint64, qint64) {
        if (!rewritten) {
            rewritten = true;
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.write("Charlie three four\nDelta\n");
            file.close();
            age(path, 1800);
        }
        return 1;
    });
    QVERIFY(rewritten);
    QCOMPARE(phrase, u"Bravo two"_s);
    QCOMPARE(source.pick([](qint64, qint64) { return 1; }), u"Delta"_s);
}

void TestPhraseFile::picks_while_new_files_are_saved_are_whole_lines()
{
    // Two threads pick (as the chatter task and Jolk Now do) while new versions of the file are
    // saved in its place over and over, each at a size of its own: every phrase said is a whole
    // line of one version, and the phrases swapped under the picks are never torn.
    const QString path = scratch.filePath(u"busy.txt"_s);
    const auto version = [](int number) {
        QByteArray bytes;
        for (int line = 0; line < 20; ++line)
            bytes += "version " + QByteArray::number(number) + " line " + QByteArray::number(line)
                + ' ' + QByteArray(number % 7, '=') + " end\n";
        return bytes;
    };
    QFile::remove(path);
    write_file(u"busy.txt"_s, version(0));
    const PhraseSource source(path, {});
    const QRegularExpression whole(uR"(^version (\d+) line \d+ =* end$)"_s);

    std::atomic<bool> stop { false };
    std::atomic<int> picks { 0 };
    QStringList bad;
    std::mutex bad_lock;
    const auto picker = [&] {
        QRandomGenerator random(quint32(std::hash<std::thread::id>()(std::this_thread::get_id())));
        while (!stop) {
            const auto phrase = source.pick(
                [&](qint64 low, qint64 high) { return random.bounded(low, high + 1); });
            ++picks;
            const auto match = phrase ? whole.match(*phrase) : QRegularExpressionMatch();
            if (!match.hasMatch() || match.captured(1).toInt() % 7 != phrase->count(u'=')) {
                std::lock_guard guard(bad_lock);
                bad.append(phrase.value_or(u"(none)"_s));
            }
        }
    };
    std::thread first(picker);
    std::thread second(picker);
    for (int number = 1; number < 300; ++number) {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(version(number));
        QVERIFY(file.commit());
    }
    const int written = picks;
    while (picks < std::max(200, written + 20))
        std::this_thread::yield();
    stop = true;
    first.join();
    second.join();
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u" | "_s)));
    QCOMPARE(
        source.pick([](qint64 low, qint64) { return low; }), u"version 299 line 0 ===== end"_s);
}

QTEST_GUILESS_MAIN(TestPhraseFile)
#include "test_phrase_file.moc"
