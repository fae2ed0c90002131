#pragma once

#include "widgethost/WallClock.h"

class QSocketNotifier;

// The real clock. The wake-up is an absolute CLOCK_REALTIME deadline, so time spent suspended
// counts and a deadline passed during suspend fires on resume; setting the clock wakes it too.
class SystemWallClock : public WallClock
{
    Q_OBJECT

public:
    explicit SystemWallClock(QObject *parent = nullptr);
    ~SystemWallClock() override;

    QDateTime now() const override;
    void wakeAt(const QDateTime &deadline) override;

private:
    void readable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
