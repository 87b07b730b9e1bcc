#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "base/handoff.h"
#include "base/regular_file.h"
#include "base/save_file.h"
#include "speech/caption.h"
#include "speech/text_bound.h"
#include "speech/tool_run.h"
#include "speech/voice_measure.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <stdexcept>

#include <fcntl.h>

namespace {

constexpr int HISTORY_LENGTH = 10;

// The most error.log holds: a line that would take it past this first drops its oldest half.
constexpr qint64 ERROR_LOG_BOUND = 1 << 20;

// Keeps the newer half of the log, at most half the bound, in whole lines; the reason if it cannot.
QString drop_oldest_half(const QString &path)
{
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly))
        return old.errorString();
    const QByteArray bytes = old.readAll();
    const qsizetype middle = std::max(bytes.size() / 2, bytes.size() - ERROR_LOG_BOUND / 2);
    const qsizetype newer = bytes.indexOf('\n', middle) + 1;
    QSaveFile kept(path);
    if (kept.open(QIODevice::WriteOnly))
        kept.write(newer > 0 ? bytes.mid(newer) : QByteArray());
    return kept.commit() ? QString() : kept.errorString();
}

} // namespace

void JolkingDorvel::say(const QString &text)
{
    if (muted || text.isEmpty())
        return;
    // However long the text, only a bounded beginning of it goes further.
    const BoundedText bounded = bound_text(text);
    {
        std::lock_guard lock(speak_lock);
        if (speaking)
            return;
        speaking = true;
        last_phrases.append(bounded.text);
        while (last_phrases.size() > HISTORY_LENGTH)
            last_phrases.removeFirst();
    }
    try {
        run_on_ui([this] { show_overlay(); });
        const qsizetype full_length = bounded.cut ? text.size() : 0;
        start_task("speech", [this, spoken = bounded.text, full_length] {
            if (full_length > 0)
                guarded("speech", [&] {
                    append_error_log(QStringLiteral("Text of %1 characters cut to %2: one "
                                                    "utterance may last at most %3 minutes and "
                                                    "hold at most %4 characters")
                                         .arg(full_length)
                                         .arg(spoken.size())
                                         .arg(GATE_BUDGET_SECONDS / 60)
                                         .arg(MAX_TEXT_LENGTH));
                });
            _speak_and_release(spoken);
        });
    } catch (...) {
        // Nothing will speak: open the gate again rather than leave it closed for good.
        std::lock_guard lock(speak_lock);
        speaking = false;
        gate_changed.notify_all();
        throw;
    }
}

void JolkingDorvel::show_overlay()
{
    keep_on_top(true); // words on show, even over a film the user watches
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    // Brought to the front, but the keyboard stays with whatever the user is typing in.
    bring_forward_without_focus();
}

void JolkingDorvel::_speak_and_release(const QString &text)
{
    try {
        // The utterance ends within its time: the tool's limit and the pauses are cut to it.
        const double started = services.steady_seconds();
        const auto seconds_left
            = [&] { return GATE_BUDGET_SECONDS - (services.steady_seconds() - started); };
        const auto pause = [&](double seconds) {
            if (const double cut = std::min(seconds, seconds_left()); cut > 0)
                services.sleep(cut);
        };
        const QStringList segments = split_segments(text);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (seconds_left() <= 0) {
                append_error_log(QStringLiteral("Speech stopped after %1 minutes: %2 of %3 pieces "
                                                "of the text were not said")
                                     .arg(GATE_BUDGET_SECONDS / 60)
                                     .arg(segments.size() - i)
                                     .arg(segments.size()));
                break;
            }
            const QString segment = segments[i].trimmed();
            if (!segment.isEmpty()) {
                speak_with_lipsync(segment, seconds_left());
                pause(tail_pause_seconds(segment));
            }
            if (i < segments.size() - 1)
                pause(SEGMENT_GAP_SECONDS);
        }
    } catch (...) {
        report_failure("speech", std::current_exception());
    }
    std::lock_guard lock(speak_lock);
    speaking = false;
    gate_changed.notify_all();
}

void JolkingDorvel::speak_with_lipsync(const QString &text, double seconds_left)
{
    if (text.isEmpty())
        return;
    const auto whole_ms = [](double seconds) {
        return std::chrono::milliseconds(std::llround(std::ceil(seconds * 1000.0)));
    };
    // Measured before the mouth starts, so that the voice follows the first shape at once.
    const double measuring = services.steady_seconds();
    const MeasureBounds bounds { std::min(MEASURE_TIME_LIMIT, whole_ms(seconds_left)),
        longest_voice_seconds(text) };
    // A new choice of voice takes effect from the next segment.
    const SpeechCommand command
        = speech_command(text, voice, current_voice_choice(), [&](const SpeechCommand &trial) {
              const VoiceLength length = services.measure_voice(trial, bounds);
              // A lost measuring line must not silence the character: told on standard error, once.
              try {
                  if (length.failure)
                      append_error_log(*length.failure);
              } catch (...) {
                  std::unique_lock lock(speak_lock);
                  if (lost_log_lines.size() >= 256)
                      lost_log_lines.clear(); // bounded: told again after that many others
                  const bool told = std::exchange(lost_log_lines[*length.failure], true);
                  lock.unlock();
                  if (!told)
                      report_failure("speech", std::current_exception());
              }
              return length.seconds;
          });
    seconds_left -= services.steady_seconds() - measuring;
    run_on_ui([&] { start_mouth_chain(text); });
    const auto limit = std::min(tool_time_limit(planned_mouth_seconds(text.toUcs4().size())),
        whole_ms(std::max(seconds_left, 0.0)));
    if (const auto tool_failure = services.run_speech_tool(command, limit))
        append_error_log(*tool_failure);
}

std::shared_ptr<MouthChain> JolkingDorvel::start_mouth_chain(const QString &text)
{
    auto chain = std::make_shared<MouthChain>();
    chain->plan = plan_lipsync(text);
    chain->deadlines_ms = step_deadlines_ms(chain->plan);
    // The lines are broken once here; each step only picks which of them show.
    chain->caption
        = make_caption(bubble->font(), text, chain->plan, bubble->parentWidget()->size());
    chain->shown_line = chain->caption.first_shown(0);
    bubble->setText(chain->caption.shown_from(chain->shown_line));
    // Screen readers hear the whole text, not just the lines on show.
    bubble->setAccessibleName(text);
    bubble->setGeometry(chain->caption.geometry);
    bubble->show();
    QAccessibleEvent announce(bubble, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
    chain->generation = ++mouth_generation;
    chain->clock.start();
    animate_step(chain, 0);
    return chain;
}

void JolkingDorvel::animate_step(const std::shared_ptr<MouthChain> &chain, std::size_t index)
{
    if (chain->generation != mouth_generation)
        return; // overtaken by a newer segment's chain
    chain->fired_ms.push_back(chain->clock.elapsed());
    const bool done = index >= chain->plan.phonemes.size();
    if (!done) {
        if (const qsizetype line = chain->caption.first_line[index]; line != chain->shown_line) {
            bubble->setText(chain->caption.shown_from(line));
            chain->shown_line = line;
        }
        const Shape shape = chain->plan.phonemes[index];
        mouth_label->setPixmap(shape == Shape::pause
                ? base_image
                : mouth_images.value(QString::fromLatin1(shape_key(shape))));
    }
    // Each timer aims at its deadline on the chain's own clock, so that delays do not add up.
    const qint64 deadline
        = done ? chain->deadlines_ms.back() + MOUTH_RESET_DELAY_MS : chain->deadlines_ms[index + 1];
    QTimer::singleShot(int(std::max<qint64>(0, deadline - chain->clock.elapsed())),
        Qt::PreciseTimer, this, [this, chain, index, done] {
            guarded("mouth animation",
                [&] { done ? reset_mouth_and_hide(chain) : animate_step(chain, index + 1); });
        });
}

void JolkingDorvel::reset_mouth_and_hide(const std::shared_ptr<MouthChain> &chain)
{
    if (chain->generation != mouth_generation)
        return;
    chain->fired_ms.push_back(chain->clock.elapsed());
    mouth_label->setPixmap(base_image);
    bubble->hide();
}

void JolkingDorvel::append_error_log(const QString &message) const
{
    const QString &path = services.places.error_log;
    // The per-user folder may not exist yet; a failure to make it shows as the open's failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray line = message.toUtf8() + '\n';
    QString why;
    if (const QFileInfo info(path); info.isFile() && info.size() + line.size() > ERROR_LOG_BOUND)
        why = drop_oldest_half(path);
    if (why.isEmpty()) {
        // Never a wait: a FIFO or a device in the log's place is refused, not opened for writing.
        const OpenedFile opened = open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT);
        why = opened.error;
        // Unbuffered, the whole line in one write: lines from two copies of the program stay whole.
        QFile log;
        if (opened.fd >= 0
            && (!log.open(opened.fd, QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)
                || log.write(line) != line.size()))
            why = log.errorString();
    }
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("cannot write %1 (%2); the line was: %3")
                                     .arg(path, why, message)
                                     .toStdString());
}

QStringList JolkingDorvel::history() const
{
    std::lock_guard lock(speak_lock);
    return last_phrases;
}

bool JolkingDorvel::is_speaking() const
{
    std::lock_guard lock(speak_lock);
    return speaking;
}

VoiceChoice JolkingDorvel::current_voice_choice() const
{
    std::lock_guard lock(speak_lock);
    return voice_choice;
}

void JolkingDorvel::choose_voice(const std::function<void(VoiceChoice &)> &change)
{
    std::unique_lock lock(speak_lock);
    change(voice_choice);
    const VoiceChoice choice = voice_choice;
    lock.unlock();
    if (!services.voice_file.isEmpty())
        save_file_atomically(
            services.voice_file, voice_choice_bytes(choice), QStringLiteral("the voice"));
}

void JolkingDorvel::load_voice_choice()
{
    // A few dozen bytes: a longer file is damaged, and its cut shows as bad JSON.
    const FileBytes file = read_regular_file(services.voice_file, 4096);
    QString problem = file.error;
    if (!file.missing && problem.isEmpty())
        voice_choice = parse_voice_choice(file.bytes, &problem); // before any task starts
    if (!problem.isEmpty())
        report_file_problem(QStringLiteral("The voice kept in %1 is not used, the character's own "
                                           "voice is: %2")
                                .arg(services.voice_file, problem));
}
