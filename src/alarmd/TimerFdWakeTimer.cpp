#include "alarmd/TimerFdWakeTimer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

TimerFdWakeTimer::TimerFdWakeTimer(QObject *parent)
    : WakeTimer(parent)
{
    m_fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
    m_wakesFromSuspend = m_fd >= 0;
    if (m_fd < 0) // EPERM without CAP_WAKE_ALARM: rings on time while awake, late after a suspend
        m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TimerFdWakeTimer::readExpiry);
}

TimerFdWakeTimer::~TimerFdWakeTimer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TimerFdWakeTimer::arm(qint64 msSinceEpoch)
{
    if (m_fd < 0)
        return;
    itimerspec spec{};
    // 0 would disarm; a deadline at the epoch is long past anyway.
    msSinceEpoch = std::max<qint64>(msSinceEpoch, 1);
    spec.it_value.tv_sec = time_t(msSinceEpoch / 1000);
    spec.it_value.tv_nsec = long(msSinceEpoch % 1000) * 1000000L;
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void TimerFdWakeTimer::disarm()
{
    if (m_fd < 0)
        return;
    // Still watching the clock: with nothing due there is nothing a clock change could make due.
    itimerspec spec{};
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void TimerFdWakeTimer::readExpiry()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n == sizeof expirations) {
        emit fired();
    } else if (n < 0 && errno == ECANCELED) {
        emit clockChanged();
    }
    // EAGAIN: a spurious wake-up or a re-arm raced the read; nothing to do.
}
