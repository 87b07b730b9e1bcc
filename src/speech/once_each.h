#pragma once

#include <QString>

#include <cstddef>
#include <mutex>
#include <set>

// Lines already told, so that a line that comes back at every phrase is told once. It forgets
// them all once it holds MOST, so that it stays small whatever comes. Safe on any thread.
class OnceEach
{
public:
    static constexpr std::size_t MOST = 256;

    bool first_time(const QString &line)
    {
        std::lock_guard guard(lock);
        if (told.size() >= MOST)
            told.clear();
        return told.insert(line).second;
    }

private:
    std::mutex lock;
    std::set<QString> told;
};
