#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;
class QLockFile;

// The name the running copy owns on the session bus, and the object there that brings its main
// window forward (org.freedesktop.Application's Activate).
inline constexpr char INSTANCE_SERVICE[] = "io.github.jolkingdorvel.JolkingDorvel";
inline constexpr char INSTANCE_PATH[] = "/io/github/jolkingdorvel/JolkingDorvel";

// This process as the one running copy of the program in its session. Lives as long as the
// process: while it does, other starts find it.
class OnlyInstance : public QObject
{
public:
    OnlyInstance();
    ~OnlyInstance() override;
    // Called on the UI thread when another start asks for the main window.
    std::function<void()> on_activate;
    // Runs on_activate, if set.
    void activate();

    std::unique_ptr<QLockFile> lock; // held without a session bus
};

// Claims the session for this process: the name on bus when it is connected, otherwise (or when
// the bus refuses the name for another reason) a lock file and a local datagram socket in
// lock_folder.
// When another copy holds the session, asks it to bring its main window forward (waiting at
// most a second for it) and returns nullptr. When neither way can tell (no bus, no folder),
// this process goes on as the only one.
std::unique_ptr<OnlyInstance> claim_only_instance(
    const QDBusConnection &bus, const QString &lock_folder);

// The same for this process: the session bus, else $XDG_RUNTIME_DIR/jolking-dorvel (without
// that, the user's state folder).
std::unique_ptr<OnlyInstance> claim_only_instance_of_this_session();
