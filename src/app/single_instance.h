#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

// This process as the one running copy in its session: it holds a lock (flock) on a file, and
// a later start that finds it locked writes a line to it, the request to come forward.
class OnlyInstance : public QObject
{
public:
    OnlyInstance(const QString &place, int fd);
    ~OnlyInstance() override;
    // Called on the UI thread when another start asks for the main window.
    std::function<void()> on_activate;
    const QString place; // the locked file

private:
    int fd;
    QFileSystemWatcher asks;
};

// Where the running copy holds its lock, in the order tried: a file named for the user and the
// display (each session has its own copy) in $XDG_RUNTIME_DIR, when that is an absolute path,
// then in the temporary folder.
QStringList instance_places(const QProcessEnvironment &environment);

// Locks the first of places that can hold the file, unless a copy already holds it there: then
// asks it to come forward and returns nullptr. Says on standard error where it holds the lock
// when not in the first place; throws std::runtime_error with the line to say when none serves.
std::unique_ptr<OnlyInstance> claim_only_instance(const QStringList &places);
