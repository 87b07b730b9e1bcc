#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>

namespace {

QAction *add_command(
    QMenu *menu, const QString &label, JolkingDorvel *dorvel, void (JolkingDorvel::*command)())
{
    QAction *action = menu->addAction(label);
    const QByteArray where = ("menu command \"" + label + '"').toUtf8();
    QObject::connect(action, &QAction::triggered, dorvel,
        [dorvel, command, where] { guarded(where.constData(), [&] { (dorvel->*command)(); }); });
    return action;
}

} // namespace

void JolkingDorvel::setup_menu()
{
    // Alt and the first letter of a menu's title open it.
    auto *bar = new QMenuBar;

    // macOS moves the two entries to the top of its application menu, labels kept; elsewhere
    // they stay in a menu of the program's own name, with a quit command of its own.
    QMenu *app_menu = bar->addMenu(QStringLiteral("&Jolking Dorvel"));
    app_menu->setObjectName(QStringLiteral("apple"));
    add_command(app_menu, QStringLiteral("About Jolking Dorvel"), this, &JolkingDorvel::show_about)
        ->setMenuRole(QAction::AboutRole);
    add_command(app_menu, QStringLiteral("Settings"), this, &JolkingDorvel::show_settings_window)
        ->setMenuRole(QAction::ApplicationSpecificRole);
#ifndef Q_OS_MACOS
    QAction *quit = app_menu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
#endif

    QMenu *file_menu = bar->addMenu(QStringLiteral("&File"));
    add_command(file_menu, QStringLiteral("History"), this, &JolkingDorvel::show_history);

    special_menu = bar->addMenu(QStringLiteral("&Special"));
    jolk_now_action = add_command(
        special_menu, QStringLiteral("Jolk Now"), this, &JolkingDorvel::show_lumse_now);
    add_command(
        special_menu, QStringLiteral("Speak Text"), this, &JolkingDorvel::speak_text_window);
    announce_time_action = add_command(
        special_menu, QStringLiteral("Announce Time"), this, &JolkingDorvel::announce_current_time);
    sleep_action = add_command(
        special_menu, QStringLiteral("Go to sleep Dorvel!"), this, &JolkingDorvel::toggle_mute);
    root->setMenuBar(bar);

    // The character's own menu, a right click on it: the tray's, the same actions.
    QWidget *content = root->centralWidget();
    auto *line = new QAction(this);
    line->setSeparator(true);
    auto *edit = new QAction(QStringLiteral("Edit Phrases…"), this);
    QObject::connect(edit, &QAction::triggered, this,
        [this] { guarded("menu command \"Edit Phrases…\"", [this] { edit_phrases(); }); });
    content->addActions({ jolk_now_action, announce_time_action, sleep_action, line, edit });
#ifndef Q_OS_MACOS
    content->addAction(make_voice_menu()->menuAction());
#endif
    content->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QMenu *JolkingDorvel::make_voice_menu()
{
    auto *menu = new QMenu(QStringLiteral("Voice"), root);
    auto *voices = new QActionGroup(menu);
    // An entry that picks a voice, the volume kept.
    const auto add_voice
        = [this, voices](QMenu *to, const QString &label, const QString &language, bool desktop) {
              QAction *action = to->addAction(label);
              action->setCheckable(true);
              const VoiceChoice chosen = current_voice_choice();
              action->setChecked(chosen.language == language && chosen.desktop == desktop);
              voices->addAction(action);
              QObject::connect(action, &QAction::triggered, this, [this, language, desktop] {
                  guarded("menu command \"Voice\"", [&] {
                      choose_voice([&](VoiceChoice &choice) {
                          choice.language = language;
                          choice.desktop = desktop;
                      });
                  });
              });
          };
    add_voice(menu, QStringLiteral("Dorvel's Own Voice"), QString(), false);
    QMenu *languages = menu->addMenu(QStringLiteral("Language"));
    QObject::connect(languages, &QMenu::aboutToShow, this, [this, languages, add_voice] {
        guarded("menu \"Language\"", [&] {
            if (!languages->isEmpty())
                return; // read once
            QString problem;
            const QString locale = QLocale().name().section(u'_', 0, 0);
            for (const EspeakLanguage &language : espeak_languages(locale, &problem))
                add_voice(languages, language.label, language.name, false);
            if (!problem.isEmpty()) {
                languages->addAction(QStringLiteral("No languages: %1").arg(problem))
                    ->setEnabled(false);
                append_error_log_if_possible(
                    QStringLiteral("Cannot list the voice's languages: %1").arg(problem));
            }
        });
    });
    QMenu *volumes = menu->addMenu(QStringLiteral("Volume"));
    auto *levels = new QActionGroup(volumes);
    for (const Volume &volume : VOLUMES) {
        QAction *action = volumes->addAction(QString::fromLatin1(volume.label));
        action->setCheckable(true);
        action->setChecked(current_voice_choice().amplitude == volume.amplitude);
        levels->addAction(action);
        QObject::connect(action, &QAction::triggered, this, [this, amplitude = volume.amplitude] {
            guarded("menu command \"Volume\"",
                [&] { choose_voice([&](VoiceChoice &choice) { choice.amplitude = amplitude; }); });
        });
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("spd-say")).isEmpty())
        add_voice(menu, QStringLiteral("Desktop Voice"), QString(), true);
    return menu;
}
