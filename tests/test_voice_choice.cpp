/*
 * Checks the two parsers behind the choice of a voice. parse_espeak_languages turns the listing
 * and a locale into an ordered list of languages, and parse_voice_choice reads back the JSON that
 * voice_choice_bytes writes. Both are given damaged input as well: the first passes over lines it
 * cannot use, while the second falls back to a default VoiceChoice and reports why through its
 * string argument.
 */
#include "speech/voice_choice.h"

#include <QTest>

// Lets the test table, which stores its cells as QVariant, hold a VoiceChoice. The macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(VoiceChoice)

namespace {

// `espeak-ng --voices` of espeak-ng 1.51 on Debian 12, trimmed to a few languages.
const QByteArray LISTING
    = R"(Pty Language       Age/Gender VoiceName          File                 Other Languages
 5  af              --/M      Afrikaans          gmw/af               
 5  chr-US-Qaaa-x-west --/M      Cherokee_          iro/chr              
 5  cmn             --/M      Chinese_(Mandarin,_latin_as_English) sit/cmn              (zh-cmn 5)(zh 5)
 5  de              --/M      German             gmw/de               
 5  el              --/M      Greek              grk/el               
 2  en-gb           --/M      English_(Great_Britain) gmw/en               (en 2)
 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)
 5  fr-be           --/M      French_(Belgium)   roa/fr-BE            (fr 8)
 5  fr-fr           --/M      French_(France)    roa/fr               (fr 5)
)";

// Reduces the parsed entries to their names, in order, so that one comparison covers both which
// languages were found and how they are sorted.
QStringList names(const QList<EspeakLanguage> &languages)
{
    QStringList list;
    for (const EspeakLanguage &language : languages)
        list << language.name;
    return list;
}

} // namespace

class TestVoiceChoice : public QObject
{
    Q_OBJECT

private slots:
    void the_locales_language_comes_first_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("order");

        // Only "de" moves to the front; the others keep the order of the listing.
        QTest::newRow("German") << "de"
                                << QStringList { "de", "af", "chr-US-Qaaa-x-west", "cmn", "el",
                                       "en-gb", "en-us", "fr-be", "fr-fr" };
        // "fr" matches both regional names by their first part. The numbers in the last column do
        // not count: fr-be, with (fr 8), stays ahead of fr-fr, with (fr 5), as in the listing.
        QTest::newRow("French: each of its kinds, in espeak-ng's order")
            << "fr"
            << QStringList { "fr-be", "fr-fr", "af", "chr-US-Qaaa-x-west", "cmn", "de", "el",
                   "en-gb", "en-us" };
        QTest::newRow("the C locale: espeak-ng's order")
            << "C"
            << QStringList { "af", "chr-US-Qaaa-x-west", "cmn", "de", "el", "en-gb", "en-us",
                   "fr-be", "fr-fr" };
    }

    void the_locales_language_comes_first()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, order);
        QCOMPARE(names(parse_espeak_languages(LISTING, locale)), order);
    }

    void entries_are_named_as_espeak_ng_names_them()
    {
        // No language matches "zz", so the positions are those of the listing: 2 is cmn and 6 is
        // en-us. In the label, underscores become spaces and the voice name stands in brackets
        // after the language.
        const auto languages = parse_espeak_languages(LISTING, "zz");
        QCOMPARE(languages.at(2).label, "cmn (Chinese (Mandarin, latin as English))");
        QCOMPARE(languages.at(6).label, "en-us (English (America))");
    }

    void a_listing_that_is_not_espeak_ngs_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("found");

        QTest::newRow("empty") << QByteArray() << QStringList {};
        QTest::newRow("a message, no header")
            << QByteArray("espeak-ng: unrecognized option '--voices'\n") << QStringList {};
        // Cuts after the first line feed, which leaves the header line whole.
        QTest::newRow("the header alone")
            << LISTING.left(LISTING.indexOf('\n') + 1) << QStringList {};
        // Four lines fall out: a name that begins with a hyphen, a name with a "+" variant, a line
        // with "x" where the number belongs, and one that ends after the language. The good line
        // after them must still be found.
        QTest::newRow("lines without a language are passed over")
            << LISTING.left(LISTING.indexOf('\n') + 1)
                + " 5  -w/tmp/x  --/M  Evil  x/y\n"
                  " 5  de+whisper  --/M  Evil  x/y\n"
                  "x  nl  --/M  Dutch  gmw/nl\n"
                  " 5  it\n"
                  " 5  pl              --/M      Polish             zlw/pl\n"
            << QStringList { "pl" };
    }

    void a_listing_that_is_not_espeak_ngs()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, found);
        QCOMPARE(names(parse_espeak_languages(listing, "en")), found);
    }

    void the_choice_file_keeps_a_choice_data()
    {
        QTest::addColumn<VoiceChoice>("choice");
        QTest::newRow("the character's own voice") << VoiceChoice {};
        // The values go by position: language, then amplitude, then the flag for the desktop
        // voice, as in the row below.
        QTest::newRow("German, loud") << VoiceChoice { "de", 160 };
        QTest::newRow("the desktop voice, soft") << VoiceChoice { "", 60, true };
    }

    void the_choice_file_keeps_a_choice()
    {
        QFETCH(VoiceChoice, choice);
        QString problem;
        // Writes the choice and reads it back, so the two functions must agree on every field that
        // the comparison covers.
        QCOMPARE(parse_voice_choice(voice_choice_bytes(choice), &problem), choice);
        QCOMPARE(problem, QString());
    }

    void a_damaged_choice_file_gives_the_own_voice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");

        // An empty text here means that any message will do; the test only insists that there is
        // one.
        QTest::newRow("cut short") << QByteArray(R"({"language": "de", )") << "";
        QTest::newRow("not an object") << QByteArray("[\"de\"]") << "not a JSON object";
        // The amplitude of 160 is within range, yet it is dropped along with the language: one bad
        // field gives the default for the whole choice.
        QTest::newRow("an option for a voice")
            << QByteArray(R"({"language": "-w/tmp/x", "amplitude": 160})")
            << "unknown voice \"-w/tmp/x\"";
        QTest::newRow("another variant")
            << QByteArray(R"({"language": "de+whisper"})") << "unknown voice \"de+whisper\"";
        // A value that is not text has no name to show, so the message has "?" in its place.
        QTest::newRow("a language that is no text")
            << QByteArray(R"({"language": 7})") << "unknown voice \"?\"";
        // An amplitude out of range is refused and not cut down to 200, and the valid "de" goes
        // with it.
        QTest::newRow("louder than espeak-ng goes")
            << QByteArray(R"({"language": "de", "amplitude": 900})")
            << "amplitude 900 out of 0..200";
    }

    void a_damaged_choice_file_gives_the_own_voice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QString told;
        QCOMPARE(parse_voice_choice(bytes, &told), VoiceChoice {});
        QVERIFY(!told.isEmpty());
        if (!problem.isEmpty())
            QCOMPARE(told, problem);
    }

    void fields_left_out_are_the_defaults()
    {
        QString problem;
        // A missing field is no damage: the given language is kept and the rest take their
        // defaults. Even an empty object is accepted without a message, unlike text that is not an
        // object.
        QCOMPARE(parse_voice_choice(R"({"language": "fr-fr"})", &problem), VoiceChoice { "fr-fr" });
        QCOMPARE(parse_voice_choice("{}", &problem), VoiceChoice {});
        QCOMPARE(problem, QString());
    }
};

// These tests only parse bytes and strings, so a main without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestVoiceChoice)
#include "test_voice_choice.moc"
