/*
 * Builds the window's menu bar, the right-click menu on its central widget, and the submenu that
 * picks voice and volume. The bar and the right-click menu share three QAction objects, so
 * disabling or renaming one shows in both. Voice and volume entries hand choose_voice a small
 * function that edits the choice. root and its central widget must exist before setup_menu runs,
 * and a stored voice choice must be loaded by then to show as checked.
 */
#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>

void JolkingDorvel::setup_menu()
{
    const auto add_command = [this](QWidget *menu, const QString &label,
                                 void (JolkingDorvel::*command)()) {
        auto *action = new QAction(label, this); // not among the character's widgets
        menu->addAction(action);
        // Copied into the lambda: label is gone by the time the entry is triggered.
        const QByteArray where = ("menu command \"" + label + '"').toUtf8();
        QObject::connect(action, &QAction::triggered, this,
            [this, command, where] { guarded(where.constData(), [&] { (this->*command)(); }); });
        return action;
    };
    // Alt and the first letter of a menu's title open it.
    auto *bar = new QMenuBar;

    // macOS moves the two entries to the top of its application menu; elsewhere they stay here.
    QMenu *app_menu = bar->addMenu(QStringLiteral("&Jolking Dorvel"));
    app_menu->setObjectName(QStringLiteral("apple"));
    add_command(app_menu, QStringLiteral("About Jolking Dorvel"), &JolkingDorvel::show_about)
        ->setMenuRole(QAction::AboutRole);
    add_command(app_menu, QStringLiteral("Settings"), &JolkingDorvel::show_settings_window)
        ->setMenuRole(QAction::ApplicationSpecificRole);
#ifndef Q_OS_MACOS
    // Quitting this way emits aboutToQuit, on which follow_window_place has the window's place
    // written.
    app_menu->addAction(
        QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp, &QCoreApplication::quit);
#endif

    QMenu *file_menu = bar->addMenu(QStringLiteral("&File"));
    add_command(file_menu, QStringLiteral("History"), &JolkingDorvel::show_history);

    special_menu = bar->addMenu(QStringLiteral("&Special"));
    jolk_now_action
        = add_command(special_menu, QStringLiteral("Jolk Now"), &JolkingDorvel::show_lumse_now);
    add_command(special_menu, QStringLiteral("Speak Text"), &JolkingDorvel::speak_text_window);
    announce_time_action = add_command(
        special_menu, QStringLiteral("Announce Time"), &JolkingDorvel::announce_current_time);
    sleep_action = add_command(
        special_menu, QStringLiteral("Go to sleep Dorvel!"), &JolkingDorvel::toggle_mute);
    root->setMenuBar(bar);

    // The character's own menu, a right click on it: the tray's, the same actions.
    QWidget *content = root->centralWidget();
    auto *line = new QAction(this);
    line->setSeparator(true);
    content->addActions({ jolk_now_action, announce_time_action, sleep_action, line });
    add_command(content, QStringLiteral("Edit Phrases…"), &JolkingDorvel::edit_phrases);
#ifndef Q_OS_MACOS
    content->addAction(make_voice_menu()->menuAction());
#endif
    // Qt fills this menu from content's own actions in the order added, so an action added to
    // content elsewhere appears here too.
    content->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QMenu *JolkingDorvel::make_voice_menu()
{
    auto *menu = new QMenu(QStringLiteral("Voice"), root);
    // A checkable entry of one of the menu's groups, that changes the choice.
    const auto add_choice = [this](QMenu *to, QActionGroup *group, const QString &label,
                                bool checked, std::function<void(VoiceChoice &)> change) {
        QAction *action = to->addAction(label, this,
            [this, change] { guarded("menu command \"Voice\"", [&] { choose_voice(change); }); });
        action->setCheckable(true);
        // Emits toggled, not triggered, so marking the current entry does not call choose_voice.
        action->setChecked(checked);
        group->addAction(action);
    };
    // One exclusive group across the menu and its Language submenu, so picking a language unchecks
    // the own or desktop voice.
    auto *voices = new QActionGroup(menu);
    const auto add_voice = [this, voices, add_choice](QMenu *to, const QString &label,
                               const QString &language, bool desktop) {
        // Read at each call, as the languages are added long after the rest and the choice may
        // have changed by then.
        const VoiceChoice now = current_voice_choice();
        add_choice(to, voices, label, now.language == language && now.desktop == desktop,
            [language, desktop](VoiceChoice &choice) {
                // Both fields are set, so picking a language also leaves the desktop voice; the
                // amplitude stays as it was.
                choice.language = language;
                choice.desktop = desktop;
            });
    };
    add_voice(menu, QStringLiteral("Dorvel's Own Voice"), QString(), false);
    QMenu *languages = menu->addMenu(QStringLiteral("Language"));
    // Captured by value, since add_voice is a local that is gone when the submenu opens.
    QObject::connect(languages, &QMenu::aboutToShow, this, [languages, add_voice] {
        guarded("menu \"Language\"", [&] {
            if (!languages->isEmpty())
                return; // read once
            QString problem;
            // The language part alone: "de_DE" gives "de".
            const QString locale = QLocale().name().section(u'_', 0, 0);
            for (const EspeakLanguage &language : espeak_languages(locale, &problem))
                add_voice(languages, language.label, language.name, false);
            // This entry also makes the submenu non-empty, so a failed read is not tried again.
            if (!problem.isEmpty())
                languages->addAction(QStringLiteral("No languages: %1").arg(problem))
                    ->setEnabled(false);
        });
    });
    QMenu *volumes = menu->addMenu(QStringLiteral("Volume"));
    auto *levels = new QActionGroup(volumes);
    for (const auto &[label, amplitude] : VOLUMES)
        add_choice(volumes, levels, QString::fromLatin1(label),
            current_voice_choice().amplitude == amplitude,
            [amplitude = amplitude](VoiceChoice &choice) { choice.amplitude = amplitude; });
    // Looked up once, as the menu is built; a program installed later shows up only in a newly
    // built menu.
    if (!QStandardPaths::findExecutable(QStringLiteral("spd-say")).isEmpty())
        add_voice(menu, QStringLiteral("Desktop Voice"), QString(), true);
    return menu;
}
