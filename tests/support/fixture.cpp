/*
 * Gives a test its surroundings: image files on disk, a child process with its own temporary
 * folder, and services whose speech, time and random draws are simulated. The services are
 * closures that share ownership of one FakeWorld, so the threads calling them record into it and
 * can block on it. One mutex guards the recorded lists, the hold switches and the fake clock,
 * while the random values are atomics. The test steers by holding, releasing or moving time, and
 * reads the records back as copies.
 */
#include "support/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

const QStringList IMAGE_FILES = {
    QStringLiteral("Dorvels/0.png"),
    QStringLiteral("Dorvels/mm.png"),
    QStringLiteral("Dorvels/uh.png"),
    QStringLiteral("Dorvels/oo.png"),
    QStringLiteral("Dorvels/ee.png"),
    QStringLiteral("Dorvels/ah.png"),
    QStringLiteral("Dorvels/Sleeping_1.png"),
    QStringLiteral("Dorvels/Sleeping_2.png"),
    QStringLiteral("Dorvels/Sleeping_3.png"),
};

ResourceFolder::ResourceFolder(std::optional<QByteArray> phrases)
{
    QDir(dir.path()).mkpath(QStringLiteral("Dorvels"));
    int hue = 0;
    for (const QString &file : IMAGE_FILES) {
        QImage image(460, 310, QImage::Format_RGBA8888);
        image.fill(QColor::fromHsv(hue, 200, 230));
        // Nine images take the hues 0 to 320; a tenth would reach 360, which QColor::fromHsv
        // rejects.
        hue += 40;
        if (!image.save(dir.filePath(file), "PNG"))
            qFatal("cannot write a test image");
    }
    // An empty array still makes an empty phrase file; only nullopt leaves the file out.
    if (phrases)
        write(QStringLiteral("phrases_v6.txt"), *phrases);
}

void ResourceFolder::write(const QString &relative, const QByteArray &bytes) const
{
    QFile file(dir.filePath(relative));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

void ResourceFolder::remove(const QString &relative) const
{
    QFile::remove(dir.filePath(relative));
}

int in_own_temporary_folder(const std::function<int()> &body)
{
    const QTemporaryDir own(QDir::temp().filePath(QStringLiteral("dorvel-test-XXXXXX")));
    if (!own.isValid())
        qFatal("cannot make a temporary folder");
    // Set before the fork so that the child inherits it, and after the folder's own path was
    // worked out from the old value.
    qputenv("TMPDIR", QFile::encodeName(own.path()));
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("cannot start the test's process");
    // _exit skips the child's copy of `own`, so only the parent removes the folder, after the wait
    // below.
    if (child == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // An exit with 1 gives 1; a death by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// "Hi you" with -s 350 and -g 10 lasts 0.04 * 6 * 175 / 350 + 0.03 * 10 * 1 = 0.42 s. An option
// that is absent, or has nothing after it, takes its default.
double fake_voice_seconds(const SpeechCommand &command)
{
    const QStringList &arguments = command.arguments;
    const auto option = [&](const QString &name, int otherwise) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : otherwise;
    };
    const QString text = arguments.isEmpty() ? QString() : arguments.constLast();
    return 0.04 * double(text.size()) * 175.0 / option("-s", 175)
        + 0.03 * option("-g", 0) * double(text.count(u' '));
}

Services FakeWorld::services(const QString &base_dir, bool start_tasks)
{
    Services services;
    services.base_dir = base_dir;
    // The places of a user who can write both the resource folder and the current folder.
    services.places = choose_data_places(base_dir, true, true, {});
    services.start_tasks = start_tasks;
    services.follow_desktop = false;
    // Needs a FakeWorld already owned by a shared_ptr, as create() makes it; otherwise this
    // throws.
    auto self = shared_from_this();
    services.run_speech_tool = [self](const SpeechCommand &command,
                                   std::chrono::milliseconds limit) -> std::optional<QString> {
        std::unique_lock guard(self->lock);
        // Recorded before the wait, so a test can see a command while its run is still held. The
        // failure is read after the wait, so one set during the hold counts.
        self->spoken_at.push_back(self->clock_seconds);
        self->ran.push_back(command);
        self->limits.push_back(limit);
        self->released.wait(guard, [&] { return !self->held; });
        return self->failure;
    };
    services.measure_voice
        = [self](const SpeechCommand &command, const MeasureBounds &) -> VoiceLength {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            self->measured_on_ui_thread = true;
        std::lock_guard guard(self->lock);
        self->measured_commands.push_back(command);
        if (self->measuring_failure)
            return { std::nullopt, self->measuring_failure };
        return { fake_voice_seconds(command), std::nullopt };
    };
    services.sleep = [self](double seconds) {
        std::unique_lock guard(self->lock);
        self->slept.push_back(seconds);
        const double end = self->clock_seconds + seconds;
        self->time_moved.wait(
            guard, [&] { return !self->time_held || self->clock_seconds >= end; });
        // The larger value keeps overlapping pauses from adding up or turning the clock back: if a
        // 2 s sleep begins at 10 and pass_time(3) ends it, the clock stays at 13.
        self->clock_seconds = std::max(self->clock_seconds, end);
    };
    services.wait = [self](std::unique_lock<std::mutex> &lock, std::condition_variable &wake,
                        double seconds, const std::function<bool()> &woken) {
        double end = 0;
        {
            std::lock_guard guard(self->lock);
            self->slept.push_back(seconds);
            end = self->clock_seconds + seconds;
        }
        for (;;) {
            // Checked before the clock, so a wake-up that has already come wins over a pause that
            // has run out. The caller's lock is held here and the world's is taken inside it, so
            // code holding the world's lock must not take the caller's.
            if (woken())
                return true;
            {
                std::lock_guard guard(self->lock);
                if (!self->time_held)
                    self->clock_seconds = std::max(self->clock_seconds, end);
                if (self->clock_seconds >= end)
                    return false;
            }
            // The caller's signal comes on its own condition variable; the fake clock's moves
            // are looked at every millisecond.
            wake.wait_for(lock, std::chrono::milliseconds(1));
        }
    };
    services.random_int = [self](qint64 low, qint64 high) {
        ++self->int_draws;
        // With next_int at 7, a draw from 0 to 3 gives 3.
        return std::clamp<qint64>(self->next_int, low, high);
    };
    services.random_real = [self] { return self->next_real.load(); };
    services.now = [self] { return self->clock; };
    services.steady_seconds = [self] { return self->elapsed(); };
    return services;
}

std::vector<double> FakeWorld::sleeps() const
{
    std::lock_guard guard(lock);
    return slept;
}

std::vector<SpeechCommand> FakeWorld::commands() const
{
    std::lock_guard guard(lock);
    return ran;
}

std::vector<std::chrono::milliseconds> FakeWorld::time_limits() const
{
    std::lock_guard guard(lock);
    return limits;
}

QStringList FakeWorld::spoken_texts() const
{
    QStringList texts;
    // commands() takes the lock itself; holding it here as well would deadlock, as std::mutex is
    // not recursive.
    for (const SpeechCommand &command : commands())
        texts.append(command.arguments.constLast());
    return texts;
}

void FakeWorld::hold_speech()
{
    std::lock_guard guard(lock);
    held = true;
}

void FakeWorld::release_speech()
{
    std::lock_guard guard(lock);
    held = false;
    released.notify_all();
}

double FakeWorld::elapsed() const
{
    std::lock_guard guard(lock);
    return clock_seconds;
}

void FakeWorld::hold_time()
{
    std::lock_guard guard(lock);
    time_held = true;
}

void FakeWorld::pass_time(double seconds)
{
    {
        std::lock_guard guard(lock);
        // Moves the clock whether or not time is held. Steps add up: a held 5 s sleep ends after 2
        // and then 3.
        clock_seconds += seconds;
    }
    time_moved.notify_all();
}

void FakeWorld::release_time()
{
    {
        std::lock_guard guard(lock);
        // Each sleeper still blocked then moves the clock on to its own end, if it is not there
        // yet.
        time_held = false;
    }
    time_moved.notify_all();
}

std::vector<double> FakeWorld::speech_times() const
{
    std::lock_guard guard(lock);
    return spoken_at;
}

void FakeWorld::fail_speech_with(const QString &message)
{
    std::lock_guard guard(lock);
    // Stays set for every later run, and even an empty message counts as a failure.
    failure = message;
}

void FakeWorld::fail_measuring_with(const QString &message)
{
    std::lock_guard guard(lock);
    measuring_failure = message;
}

std::vector<SpeechCommand> FakeWorld::measured() const
{
    std::lock_guard guard(lock);
    return measured_commands;
}
