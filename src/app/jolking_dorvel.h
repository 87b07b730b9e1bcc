#pragma once

#include "app/services.h"
#include "app/window_memory.h"
#include "behaviour/phrase_source.h"
#include "quiet/quiet_rule.h"
#include "speech/lipsync_plan.h"
#include "speech/once_each.h"
#include "speech/text_bound.h"

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QRect>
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

// One segment's mouth animation: its plan and the clock its steps are timed by.
struct MouthChain;

// The one application object, owning all state; its thin operations are spread over the subsystem
// folders. Tests and benchmarks see the state through their friend Inside (tests/support).
class JolkingDorvel : public QObject
{
public:
    // The shipped program: real speech tool, clock, sleeping and random draws.
    JolkingDorvel();
    // The same with the outside world replaced.
    explicit JolkingDorvel(Services services);
    ~JolkingDorvel() override;

    // Runs the UI loop until the program quits; returns the exit status.
    int run();

    // --- Application shell ---
    static QPixmap load_image(const QString &path);
    void setup_menu();

    // --- The main window's place and focus ---
    // Before it first shows: the main window back where it was left, when that is on a screen.
    void restore_window_place();
    void keep_window_place(); // writes the kept place file when the place changed
    // Keeps the place once the window rests after a move, and when the program ends.
    void follow_window_place();
    // Brings the main window forward and gives it the keyboard (a second start asks for this).
    void bring_forward();
    // Shows the main window in front of the others, leaving the keyboard with whatever the user
    // is typing in (each utterance asks for this).
    void bring_forward_without_focus();

    // --- Speech ---
    void say(const QString &text);
    void show_overlay();
    void _speak_and_release(const QString &text);
    // seconds_left: what is left of the utterance's time; measuring the voice and the speech
    // tool get no more.
    void speak_with_lipsync(const QString &text, double seconds_left = GATE_BUDGET_SECONDS);
    void animate_step(const std::shared_ptr<MouthChain> &chain, std::size_t index);
    void reset_mouth_and_hide(const std::shared_ptr<MouthChain> &chain);
    // Shows the bubble and starts a segment's mouth animation; UI thread only.
    std::shared_ptr<MouthChain> start_mouth_chain(const QString &text);
    // A copy of the history, oldest first.
    QStringList history() const;
    bool is_speaking() const;

    // --- The user's voice ---
    void load_voice_choice(); // from services.voice_file; a damaged one is told and not used
    // Changes the choice from the next segment on, and keeps it.
    void choose_voice(const std::function<void(VoiceChoice &)> &change);
    VoiceChoice current_voice_choice() const;
    // Its own voice, Language (read when first opened), Volume, and the desktop voice.
    QMenu *make_voice_menu();

    // --- Idle behaviour ---
    PhraseSource load_phrases() const;
    [[noreturn]] void random_chatter();
    void chatter_round();
    // Cuts the chatter's pause short so that it draws again from the intervals as they are
    // now: for any change that bears on when the next phrase comes. Safe on any thread.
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
    // Starts following the screensaver, Do Not Disturb and fullscreen windows; UI thread.
    void follow_quiet_sources();
    // One source's new state: updates `quiet`, the tray's tooltip, and calls on_quiet_changed.
    void set_quiet_source(bool QuietSources::*source, bool on);
    // Whether an X window is one of ours.
    bool is_own_window(quint32 window) const;
    // Marks the main window always-on-top or takes the mark away, as stays_on_top says.
    void keep_on_top(bool words_on_show);
    // Calls keep_on_top whenever the bubble is shown or hidden; once, at construction.
    void follow_words_on_show();

    // --- Tray icon ---
    // Shows the tray icon where the desktop has a tray, or on X11, where a tray may come later.
    void setup_tray();
    // The icon, its menu and tooltip, and a click that brings the main window forward.
    QSystemTrayIcon *make_tray_icon();
    // The character's menu (its window's right click) and Quit.
    QMenu *make_tray_menu();
    // Opens the phrase file in the desktop's editor, first making the user's own from the
    // shipped one where that is the file to edit (phrase_file_to_edit); says why it cannot.
    void edit_phrases();
    void update_tray(); // its picture (asleep or awake) and tooltip

    // --- Auxiliary windows ---
    void show_history();
    void speak_text_window();
    void show_about();

private:
    friend struct Inside;

    // --- State ---
    const Services services;

    // Follows the phrase file: read again before a pick when the file changed. Any thread.
    PhraseSource phrases;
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
    // The chatter's pause waits on chatter_wake; wake_chatter counts a wake under chatter_lock.
    std::mutex chatter_lock;
    std::condition_variable chatter_wake;
    quint64 chatter_wakes = 0; // guarded by chatter_lock

    // Whether the timed phrase is skipped. Written under speak_lock (with gate_changed
    // signalled), so a chatter waiting for the gate hears of it; read anywhere.
    std::atomic<bool> quiet { false };

    // Everything below belongs to the UI thread.
    // Called whenever `quiet` changes, after it has.
    std::function<void()> on_quiet_changed;
    QuietSources quiet_sources;
    QSystemTrayIcon *tray = nullptr;
    QIcon asleep_icon; // the tray's picture while asleep; read when the tray icon is made
    QMainWindow *root = nullptr;
    QPixmap base_image;
    QMap<QString, QPixmap> mouth_images;
    QLabel *base_label = nullptr;
    QLabel *mouth_label = nullptr;
    QLabel *bubble = nullptr;
    QMenu *special_menu = nullptr;
    // The Special menu's entries the tray's menu shares; set by setup_menu.
    QAction *jolk_now_action = nullptr;
    QAction *announce_time_action = nullptr;
    QAction *sleep_action = nullptr;
    std::vector<QPixmap> sleep_frames;
    int sleep_index = 0;
    bool sleep_animating = false;
    QLabel *sleeping_label = nullptr;
    QTimer *sleep_timer = nullptr; // the next sleep tick; one at a time
    std::optional<KeptPlace> kept_place; // what the kept place file holds, once written

    // The main window's events: closing it quits, a move starts place_settle, and the first
    // paint starts following the desktop.
    bool eventFilter(QObject *watched, QEvent *event) override;
    QTimer *place_settle = nullptr; // times out once the window rests after a move
    bool desktop_followed = false;

    // The steps of construction, in their order (with setup_menu after create_layers).
    void create_window();
    void create_layers();
    void start_tasks();
    void start_task(const char *name, std::function<void()> body);
    // The bubble with the lines on show, its accessible name the whole text.
    void show_bubble(const QString &text, const QString &shown, const QRect &geometry);
    void append_error_log(const QString &message) const;
    // For the lines whose loss must not end the speech task (measuring the voice): a line that
    // cannot be written goes to standard error instead, once.
    void append_error_log_if_possible(const QString &message) const;
    // Why a data file does not count: one line on standard error and in error.log.
    void report_file_problem(const QString &problem) const;

    // The newest mouth chain; an older one that finds itself overtaken stops touching the
    // mouth and the bubble.
    quint64 mouth_generation = 0;
    // The lines append_error_log_if_possible could not write and told on standard error.
    mutable OnceEach lost_log_lines;
};
