/*
 * Lists the languages espeak-ng offers and converts a voice choice from and to JSON.
 * espeak_languages runs the program and hands its table to parse_espeak_languages; that parser and
 * parse_voice_choice accept a language name by the same check. Failures come back as an empty list
 * or a default choice with a line in *problem, which is left untouched on success.
 */
#include "speech/voice_choice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// As espeak-ng writes them ("en-us", "chr-US-Qaaa-x-west"): no option, no added variant.
bool is_language_name(const QString &name)
{
    // The first character cannot be a hyphen, so a name that passes is not taken for an option.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]{0,39}$"));
    return form.match(name).hasMatch();
}

} // namespace

QList<EspeakLanguage> parse_espeak_languages(
    const QByteArray &listing, const QString &locale_language)
{
    const QList<QByteArray> lines = listing.split('\n');
    // split gives at least one element even for empty output, so front() has something to read.
    if (!lines.front().simplified().startsWith("Pty Language"))
        return {};
    QList<EspeakLanguage> languages;
    for (const QByteArray &line : lines.mid(1)) {
        // A priority, the language, age and gender, voice name, file, other languages.
        const QStringList fields = QString::fromUtf8(line).simplified().split(u' ');
        // toInt gives 0 for a field that is no number, so such lines are skipped, as is the blank
        // one after the last newline.
        if (fields.size() < 5 || fields[0].toInt() < 1 || !is_language_name(fields[1]))
            continue;
        // Fields "5 en-us --/M English_(America) gmw/en-US" become "en-us (English (America))".
        languages.append({ fields[1],
            QStringLiteral("%1 (%2)").arg(fields[1], QString(fields[3]).replace(u'_', u' ')) });
    }
    // Moves the locale's languages to the front, keeping the listing's order within both groups.
    // Only the part before the first hyphen is compared: "en" matches "en-us", but a
    // locale_language of "en-US" would match nothing.
    std::stable_partition(languages.begin(), languages.end(), [&](const EspeakLanguage &language) {
        return language.name.section(u'-', 0, 0).compare(locale_language, Qt::CaseInsensitive) == 0;
    });
    return languages;
}

QList<EspeakLanguage> espeak_languages(const QString &locale_language, QString *problem)
{
    QProcess espeak;
    espeak.start(QStringLiteral("/usr/bin/espeak-ng"), { QStringLiteral("--voices") });
    // Blocks the caller for up to about five seconds; a process still running after that is killed
    // when espeak is destroyed.
    const bool ran = espeak.waitForFinished(5000) && espeak.exitStatus() == QProcess::NormalExit;
    const QList<EspeakLanguage> languages = ran && espeak.exitCode() == 0
        ? parse_espeak_languages(espeak.readAllStandardOutput(), locale_language)
        : QList<EspeakLanguage> {};
    if (languages.isEmpty())
        *problem = !ran ? QStringLiteral("espeak-ng --voices: %1").arg(espeak.errorString())
                        : QStringLiteral("espeak-ng --voices listed no language (status %1)")
                              .arg(espeak.exitCode());
    return languages;
}

VoiceChoice parse_voice_choice(const QByteArray &bytes, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An array is valid JSON without a parse error, hence the second message.
    if (!document.isObject()) {
        *problem = error.error != QJsonParseError::NoError ? error.errorString()
                                                           : QStringLiteral("not a JSON object");
        return {};
    }
    const QJsonObject object = document.object();
    // A language that is no text is no name of espeak-ng's, and is told as such.
    const QJsonValue language = object.value(u"language");
    // A missing language stays empty and is accepted, while a number or null becomes "?" and fails
    // the name check below. An amplitude that is missing or no whole number silently becomes
    // NORMAL_AMPLITUDE.
    const VoiceChoice choice { language.isUndefined() ? QString()
                                                      : language.toString(QStringLiteral("?")),
        object.value(u"amplitude").toInt(NORMAL_AMPLITUDE), object.value(u"desktop").toBool() };
    if (!choice.language.isEmpty() && !is_language_name(choice.language))
        *problem = QStringLiteral("unknown voice \"%1\"").arg(choice.language);
    else if (choice.amplitude < 0 || choice.amplitude > LOUDEST_AMPLITUDE)
        *problem = QStringLiteral("amplitude %1 out of 0..%2")
                       .arg(choice.amplitude)
                       .arg(LOUDEST_AMPLITUDE);
    else
        return choice;
    // One bad value discards the whole choice, including the fields that were valid.
    return {};
}

// The keys must match those parse_voice_choice reads.
QByteArray voice_choice_bytes(const VoiceChoice &choice)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("language"), choice.language },
                             { QStringLiteral("amplitude"), choice.amplitude },
                             { QStringLiteral("desktop"), choice.desktop } })
        .toJson();
}
