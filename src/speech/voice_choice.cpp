#include "speech/voice_choice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A language name as espeak-ng writes them ("en-us", "chr-US-Qaaa-x-west"): nothing in it can
// read as an option or add a variant.
bool is_language_name(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]{0,39}$"));
    return form.match(name).hasMatch();
}

} // namespace

std::optional<QList<EspeakLanguage>> parse_espeak_languages(
    const QByteArray &listing, const QString &locale_language)
{
    const QList<QByteArray> lines = listing.split('\n');
    if (!lines.front().simplified().startsWith("Pty Language"))
        return std::nullopt;
    QList<EspeakLanguage> languages;
    for (const QByteArray &line : lines.mid(1)) {
        // Priority, language, age and gender, voice name, file, other languages.
        const QStringList fields = QString::fromUtf8(line).simplified().split(u' ');
        bool numbered = false;
        fields.front().toInt(&numbered);
        if (fields.size() < 5 || !numbered || !is_language_name(fields[1]))
            continue;
        languages.append({ fields[1],
            QStringLiteral("%1 (%2)").arg(fields[1], QString(fields[3]).replace(u'_', u' ')) });
    }
    if (languages.isEmpty())
        return std::nullopt;
    std::stable_partition(languages.begin(), languages.end(), [&](const EspeakLanguage &language) {
        return language.name.section(u'-', 0, 0).compare(locale_language, Qt::CaseInsensitive) == 0;
    });
    return languages;
}

QList<EspeakLanguage> espeak_languages(const QString &locale_language, QString *problem)
{
    QProcess espeak;
    espeak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    espeak.start(QStringLiteral("/usr/bin/espeak-ng"), { QStringLiteral("--voices") });
    if (!espeak.waitForFinished(5000)) {
        *problem = espeak.error() == QProcess::Timedout
            ? QStringLiteral("espeak-ng --voices did not end within 5 s")
            : espeak.errorString();
        return {};
    }
    if (espeak.exitStatus() != QProcess::NormalExit || espeak.exitCode() != 0) {
        *problem
            = QStringLiteral("espeak-ng --voices failed with status %1").arg(espeak.exitCode());
        return {};
    }
    const auto languages = parse_espeak_languages(espeak.readAllStandardOutput(), locale_language);
    if (!languages)
        *problem = QStringLiteral("espeak-ng --voices listed no language");
    return languages.value_or(QList<EspeakLanguage> {});
}

VoiceChoice parse_voice_choice(const QByteArray &bytes, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject()) {
        *problem = error.error != QJsonParseError::NoError ? error.errorString()
                                                           : QStringLiteral("not a JSON object");
        return {};
    }
    const QJsonObject object = document.object();
    VoiceChoice choice;
    // Not a text: no name of espeak-ng's, and told as such.
    const QJsonValue language = object.value(u"language");
    choice.language = language.isUndefined() ? QString() : language.toString(QStringLiteral("?"));
    choice.desktop = object.value(u"desktop").toBool();
    const QString volume = object.value(u"volume").toString(QStringLiteral("normal"));
    const auto known = std::find_if(std::begin(VOLUMES), std::end(VOLUMES),
        [&](const Volume &entry) { return volume == QLatin1String(entry.key); });
    if (!choice.language.isEmpty() && !is_language_name(choice.language)) {
        *problem = QStringLiteral("unknown voice \"%1\"").arg(choice.language);
        return {};
    }
    if (known == std::end(VOLUMES)) {
        *problem = QStringLiteral("unknown volume \"%1\"").arg(volume);
        return {};
    }
    choice.amplitude = known->amplitude;
    return choice;
}

QByteArray voice_choice_bytes(const VoiceChoice &choice)
{
    const auto volume = std::find_if(std::begin(VOLUMES), std::end(VOLUMES),
        [&](const Volume &entry) { return entry.amplitude == choice.amplitude; });
    return QJsonDocument(
        QJsonObject {
            { QStringLiteral("language"), choice.language },
            { QStringLiteral("volume"),
                QLatin1String(volume != std::end(VOLUMES) ? volume->key : "normal") },
            { QStringLiteral("desktop"), choice.desktop },
        })
        .toJson();
}
