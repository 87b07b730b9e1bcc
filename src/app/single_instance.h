#pragma once

#include <QLocalServer>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

// This process as the one running copy of the program in its session: it listens on a local
// socket, and a later start that reaches it there asks it to bring its main window forward.
class OnlyInstance : public QObject
{
public:
    OnlyInstance();
    // Called on the UI thread when another start asks for the main window.
    std::function<void()> on_activate;
    QLocalServer server;
};

// Where the running copy listens, in the order tried: a socket named for the user and the
// display (each session has its own copy) in $XDG_RUNTIME_DIR, when that is an absolute path,
// then in the temporary folder.
QStringList instance_places(const QProcessEnvironment &environment);

// Listens at the first of places that can hold the socket, unless a copy already listens there:
// then asks it to come forward (waiting at most a second to reach it) and returns nullptr. A
// socket that nobody listens on is left from a copy that ended without closing it, and is
// replaced. Says on standard error where it listens when that is not the first place; throws
// std::runtime_error, with the line that says why, when no place can be used.
std::unique_ptr<OnlyInstance> claim_only_instance(const QStringList &places);

// The same for this process; when no place can be used, says why and ends the process.
std::unique_ptr<OnlyInstance> claim_only_instance_of_this_session();
