#pragma once

#include "alarmd/WakeTimer.h"

class QSocketNotifier;

// One timerfd on the real-time clock with an absolute deadline, so time spent suspended counts and
// a clock change cancels the wait (reported as clockChanged). Uses CLOCK_REALTIME_ALARM, which
// also wakes the machine from suspend, when the process holds CAP_WAKE_ALARM.
class TimerFdWakeTimer : public WakeTimer
{
    Q_OBJECT
public:
    explicit TimerFdWakeTimer(QObject *parent = nullptr);
    ~TimerFdWakeTimer() override;

    void arm(qint64 msSinceEpoch) override;
    void disarm() override;
    bool isValid() const { return m_fd >= 0; }
    bool wakesFromSuspend() const { return m_wakesFromSuspend; }

private:
    void readExpiry();

    int m_fd = -1;
    bool m_wakesFromSuspend = false;
    QSocketNotifier *m_notifier = nullptr;
};
