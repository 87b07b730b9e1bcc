#include "behaviour/mapped_file.h"
#include "behaviour/phrase_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
    void large_file_reads_as_line_by_line();
    void file_cut_short_while_mapped();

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

    const std::optional<PhraseStore> phrases = parse_phrases(bytes);
    QVERIFY(phrases.has_value());
    QCOMPARE(phrases->to_list(), expected);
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

    QCOMPARE(load_phrase_file(path).phrases.to_list(), (QStringList { u"Hello"_s, u"Bye"_s }));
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
}

void TestPhraseFile::load_falls_back()
{
    QFETCH(QString, path);
    QFETCH(QString, why);

    const LoadedPhrases loaded = load_phrase_file(path);
    QCOMPARE(loaded.phrases.to_list(), QStringList { FALLBACK_PHRASE });
    QCOMPARE(loaded.problem,
        why.isEmpty() ? QString() : u"Cannot use the phrase file "_s + path + u": "_s + why);
}

void TestPhraseFile::large_file_reads_as_line_by_line()
{
    // Several megabytes of short and long lines, every line end, blank lines and white space
    // beyond ASCII: read in pieces and indexed sparsely, it must give what decoding the whole
    // text and splitting it gives.
    const char *const pieces[] = { "Hello", "  Grüß dich  ", "\u00A0\u3000", "", "\t",
        "Пора пить чай... или кофе?", "\U0001F600 x", "\u2028", "a\u0085b" };
    const char *const ends[] = { "\n", "\r\n", "\r" };
    QRandomGenerator random(15);
    QByteArray bytes;
    while (bytes.size() < 9'000'000) {
        bytes += pieces[random.bounded(int(std::size(pieces)))];
        if (random.bounded(500) == 0)
            bytes += QByteArray(random.bounded(200'000), 'w');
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
    QCOMPARE(loaded.phrases.to_list(), expected);
}

void TestPhraseFile::file_cut_short_while_mapped()
{
    QByteArray bytes;
    for (int line = 0; line < 10000; ++line)
        bytes += "Phrase number " + QByteArray::number(line) + '\n';
    const QString path = write_file(u"cut.txt"_s, bytes);
    QString error;
    std::shared_ptr<const MappedFile> mapped = MappedFile::open(path, &error);
    QVERIFY2(mapped, qPrintable(error));
    const std::optional<PhraseStore> phrases = PhraseStore::from_mapped_file(mapped);
    QVERIFY(phrases);
    QCOMPARE(phrases->at(9999), u"Phrase number 9999"_s);

    QVERIFY(QFile::resize(path, 100));

    // A phrase on a page the file lost cannot be read; one before the cut still can, and a
    // store built now on the same mapping does not count.
    QCOMPARE(phrases->at(9999), std::nullopt);
    QCOMPARE(phrases->at(0), u"Phrase number 0"_s);
    QVERIFY(!PhraseStore::from_mapped_file(mapped));
}

QTEST_GUILESS_MAIN(TestPhraseFile)
#include "test_phrase_file.moc"
