/*
 * Gives the current UTC time from a source that tests install, else from the system clock; one
 * mutex guards that source.
 */
#include "platform/Clock.h"

#include <mutex>

namespace {
std::mutex overrideMutex;
std::function<QDateTime()> &overrideSource()
{
    static std::function<QDateTime()> source;
    return source;
}
}

QDateTime Clock::now()
{
    {
        std::lock_guard lock(overrideMutex);
        // The source runs while the mutex is held, so it must not call back into Clock.
        if (overrideSource())
            return overrideSource()().toUTC();
    }
    return QDateTime::currentDateTimeUtc();
}

void Clock::setOverride(std::function<QDateTime()> source)
{
    std::lock_guard lock(overrideMutex);
    overrideSource() = std::move(source);
}
