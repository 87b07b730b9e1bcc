#pragma once

#include <QString>

#include <cstddef>
#include <mutex>
#include <set>

// Lines told, so that one coming back at every phrase is told once; cleared at MOST. Any thread.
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
