#pragma once

#include <QObject>

// Wakes the alarm service at an absolute wall-clock time. Behind this seam so that tests can
// report "the clock was changed" without changing the machine's clock.
class WakeTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Replaces any earlier deadline; a time already past fires at once.
    virtual void arm(qint64 msSinceEpoch) = 0;
    virtual void disarm() = 0;

signals:
    void fired();
    // The wall clock was set: every deadline must be looked at again.
    void clockChanged();
};
