#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// espeak-ng's amplitude when no volume is chosen (sent as nothing), and its loudest.
inline constexpr int NORMAL_AMPLITUDE = 100;
inline constexpr int LOUDEST_AMPLITUDE = 200;

// The voice the user chose in the Voice menu, kept in voice.json in the user's config folder.
struct VoiceChoice
{
    QString language; // espeak-ng's name, with the robot variant; empty: American English
    int amplitude = NORMAL_AMPLITUDE; // espeak-ng's -a
    bool desktop = false; // speech-dispatcher's voice (spd-say) in place of espeak-ng
    friend bool operator==(const VoiceChoice &, const VoiceChoice &) = default;
};

// The Volume menu: its labels and espeak-ng's amplitudes.
inline constexpr std::pair<const char *, int> VOLUMES[]
    = { { "Soft", 60 }, { "Normal", 100 }, { "Loud", 160 } };

// One of espeak-ng's languages: the name `-v` takes, and the entry the menu shows.
struct EspeakLanguage
{
    QString name;
    QString label; // "de (German)"
};

// The languages of a listing of `espeak-ng --voices`, in its order, those of locale_language ("de"
// of de_DE: de and de-ch alike) first; none without the listing's header.
QList<EspeakLanguage> parse_espeak_languages(
    const QByteArray &listing, const QString &locale_language);

// The languages espeak-ng has here, read by running `espeak-ng --voices` (at most 5 s); empty,
// with the reason in *problem, when they cannot be read.
QList<EspeakLanguage> espeak_languages(const QString &locale_language, QString *problem);

// The choice voice.json holds; the character's own voice, with the reason in *problem, when it is
// damaged or names an unknown voice or an amplitude out of espeak-ng's range.
VoiceChoice parse_voice_choice(const QByteArray &bytes, QString *problem);
QByteArray voice_choice_bytes(const VoiceChoice &choice);
