#pragma once

#include <QDateTime>
#include <QObject>

// Wall-clock time and one wake-up at a wall-clock moment. The host keeps its timelines on it, so
// tests can put a clock of their own in its place.
class WallClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QDateTime now() const = 0;
    // Replaces the pending wake-up; a moment already past wakes at once, an invalid one cancels.
    virtual void wakeAt(const QDateTime &deadline) = 0;

Q_SIGNALS:
    // The deadline came, or the clock was set: either way, look at now() again.
    void woke();
};
