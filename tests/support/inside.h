/*
 * Gives tests direct references to an application's own members, so a read sees the current state
 * and a write changes the application itself. Nothing is copied, so an Inside must not outlive the
 * application it was made from.
 */
#pragma once

#include "app/jolking_dorvel.h"

// The application's inner state, for the tests and benchmarks that look at it or stand in for a
// part of the program: inside(app).root.
struct Inside
{
    // Casting const away lets a caller holding only a const reference still change members; that
    // is defined only if the application object itself was not declared const.
    explicit Inside(const JolkingDorvel &app)
        : Inside(const_cast<JolkingDorvel &>(app), 0)
    { }

    // The unnamed int is never read; it only sets this overload apart from the one-argument
    // constructor.
    Inside(JolkingDorvel &app, int)
        : services(app.services)
        , phrases(app.phrases)
        , min_interval(app.min_interval)
        , max_interval(app.max_interval)
        , muted(app.muted)
        , quiet(app.quiet)
        , on_quiet_changed(app.on_quiet_changed)
        , quiet_sources(app.quiet_sources)
        , tray(app.tray)
        , root(app.root)
        , base_image(app.base_image)
        , mouth_images(app.mouth_images)
        , base_label(app.base_label)
        , mouth_label(app.mouth_label)
        , bubble(app.bubble)
        , special_menu(app.special_menu)
        , sleep_frames(app.sleep_frames)
        , sleep_animating(app.sleep_animating)
        , sleeping_label(app.sleeping_label)
        , sleep_timer(app.sleep_timer)
    { }

    const Services &services;
    PhraseSource &phrases;
    std::atomic<qint64> &min_interval;
    std::atomic<qint64> &max_interval;
    std::atomic<bool> &muted;
    std::atomic<bool> &quiet;
    std::function<void()> &on_quiet_changed;
    QuietSources &quiet_sources;
    // A reference to the pointer, not a copy of it: it follows when the application assigns
    // another object, and a test can put its own in.
    QSystemTrayIcon *&tray;
    QMainWindow *&root;
    QPixmap &base_image;
    QMap<QString, QPixmap> &mouth_images;
    QLabel *&base_label;
    QLabel *&mouth_label;
    QLabel *&bubble;
    QMenu *&special_menu;
    std::vector<QPixmap> &sleep_frames;
    bool &sleep_animating;
    QLabel *&sleeping_label;
    QTimer *&sleep_timer;
};

// The temporary Inside may die at the end of the expression, yet a reference taken from
// inside(app).root stays good, as it refers to the application's member.
inline Inside inside(const JolkingDorvel &app)
{
    return Inside(app);
}
