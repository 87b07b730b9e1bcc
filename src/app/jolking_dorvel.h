#pragma once

#include "app/services.h"
#include "app/window_memory.h"
#include "behaviour/phrase_source.h"
#include "quiet/quiet_rule.h"
#include "speech/lipsync_plan.h"
#include "speech/text_bound.h"

#include <QHash>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;

struct MouthChain; // one segment's mouth animation

// The one application object, owning all state; its operations spread over the subsystem folders.
class JolkingDorvel : public QObject
{
public:
    JolkingDorvel()
        : JolkingDorvel(Services::system())
    { }
    explicit JolkingDorvel(Services services);
    ~JolkingDorvel() override;

    int run(); // the UI loop, until the program quits; the exit status

    // --- Application shell ---
    static QPixmap load_image(const QString &path);
    void setup_menu();

    // --- The main window's place and focus ---
    void restore_window_place(); // before it first shows, where it was left, if on a screen
    void keep_window_place(); // writes the kept place file when the place changed
    void follow_window_place(); // keeps it once the window rests after a move, and at the end
    void bring_forward(); // with the keyboard (a second start asks for this)
    void bring_forward_without_focus(); // the keyboard stays where the user types (utterances)

    // --- Speech ---
    void say(const QString &text);
    void show_overlay();
    void _speak_and_release(const QString &text);
    // seconds_left: what is left of the utterance's time, for measuring and speaking.
    void speak_with_lipsync(const QString &text, double seconds_left = GATE_BUDGET_SECONDS);
    void animate_step(const std::shared_ptr<MouthChain> &chain, std::size_t index);
    void reset_mouth_and_hide(const std::shared_ptr<MouthChain> &chain);
    std::shared_ptr<MouthChain> start_mouth_chain(const QString &text);
    QStringList history() const; // oldest first
    bool is_speaking() const;

    // --- The user's voice ---
    void load_voice_choice(); // a damaged voice file is told and not used
    void choose_voice(const std::function<void(VoiceChoice &)> &change);
    VoiceChoice current_voice_choice() const;
    QMenu *make_voice_menu(); // its own voice, Language, Volume, and the desktop voice

    // --- Idle behaviour ---
    PhraseSource load_phrases() const;
    [[noreturn]] void random_chatter();
    void chatter_round();
    // Cuts the chatter's pause short, to draw again from the intervals as they are now. Any thread.
    void wake_chatter();
    void show_lumse_now();
    void announce_current_time();
    void toggle_mute();
    void set_special_item_state(const QString &label, bool enabled = true);
    void update_sleep_image();
    void animate_sleep();

    // --- Settings ---
    void load_settings();
    void save_settings();
    void show_settings_window();

    // --- Quiet while the user is busy ---
    void follow_quiet_sources(); // screensaver, Do Not Disturb, fullscreen windows
    // Updates `quiet`, the tray's tooltip, and calls on_quiet_changed.
    void set_quiet_source(bool QuietSources::*source, bool on);
    void keep_on_top(bool words_on_show); // as stays_on_top says

    // --- Tray icon ---
    void setup_tray(); // where the desktop has a tray, or on X11, where one may come later
    QSystemTrayIcon *make_tray_icon(); // kept in `tray`; a click brings the main window forward
    QMenu *make_tray_menu(); // the character's menu and Quit
    void edit_phrases(); // in the desktop's editor; says why it cannot
    void update_tray(); // its picture (asleep or awake) and tooltip

    // --- Auxiliary windows ---
    void show_history();
    void speak_text_window();
    void show_about();

private:
    friend struct Inside;

    const Services services;
    PhraseSource phrases; // read again before a pick when the file changed; any thread
    QStringList last_phrases; // guarded by speak_lock
    std::atomic<qint64> min_interval { 20 };
    std::atomic<qint64> max_interval { 30 };
    const QString voice = QStringLiteral("Fred"); // the macOS system voice
    VoiceChoice voice_choice; // guarded by speak_lock; changed on the UI thread only
    std::atomic<bool> muted { false };
    bool speaking = false; // guarded by speak_lock
    mutable std::mutex speak_lock;
    // Signalled under speak_lock whenever the gate opens, the character wakes or quiet ends.
    std::condition_variable gate_changed;
    std::mutex chatter_lock;
    std::condition_variable chatter_wake; // the chatter's pause waits on it
    quint64 chatter_wakes = 0; // wake_chatter's count, guarded by chatter_lock
    // Whether the timed phrase is skipped; written under speak_lock, gate_changed signalled.
    std::atomic<bool> quiet { false };

    // Everything below belongs to the UI thread.
    std::function<void()> on_quiet_changed; // after `quiet` changed
    QuietSources quiet_sources;
    QSystemTrayIcon *tray = nullptr;
    QIcon asleep_icon; // the tray's picture while asleep
    QMainWindow *root = nullptr;
    QPixmap base_image;
    QMap<QString, QPixmap> mouth_images;
    QLabel *base_label = nullptr;
    QLabel *mouth_label = nullptr;
    QLabel *bubble = nullptr;
    QMenu *special_menu = nullptr;
    QAction *jolk_now_action = nullptr;
    QAction *announce_time_action = nullptr;
    QAction *sleep_action = nullptr;
    std::vector<QPixmap> sleep_frames;
    int sleep_index = 0;
    bool sleep_animating = false;
    QLabel *sleeping_label = nullptr;
    QTimer *sleep_timer = nullptr; // the next sleep tick; one at a time
    std::optional<KeptPlace> kept_place; // what the kept place file holds, once written

    // The main window's close, moves and first paint; the bubble's show and hide (keep_on_top).
    bool eventFilter(QObject *watched, QEvent *event) override;
    QTimer *place_settle = nullptr; // times out once the window rests after a move
    bool desktop_followed = false;

    void create_layers();
    void start_task(const char *name, std::function<void()> body);
    void append_error_log(const QString &message) const;
    void report_file_problem(const QString &problem) const; // standard error and error.log

    quint64 mouth_generation = 0; // the newest chain's; an overtaken one stops
    // Measuring lines that could not be written, told once; guarded by speak_lock.
    QHash<QString, bool> lost_log_lines;
};
