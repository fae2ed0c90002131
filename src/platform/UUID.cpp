/*
 * Makes UUID text: from the override function when one is set, otherwise from a random QUuid,
 * braces dropped and upper-cased.
 */
#include "platform/UUID.h"

#include <QUuid>
#include <mutex>

namespace {
std::mutex overrideMutex;
std::function<QString()> &overrideSource()
{
    static std::function<QString()> source;
    return source;
}
}

QString UUID::make()
{
    {
        // The override runs while the lock is held.
        std::lock_guard lock(overrideMutex);
        if (overrideSource())
            return overrideSource()();
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void UUID::setOverride(std::function<QString()> source)
{
    std::lock_guard lock(overrideMutex);
    overrideSource() = std::move(source);
}
