#include "widgethost/SystemWallClock.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

SystemWallClock::SystemWallClock(QObject *parent)
    : WallClock(parent)
    , m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        qFatal("timerfd_create: %s", strerror(errno));
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemWallClock::readable);
}

SystemWallClock::~SystemWallClock()
{
    delete m_notifier;
    ::close(m_fd);
}

QDateTime SystemWallClock::now() const { return QDateTime::currentDateTimeUtc(); }

void SystemWallClock::wakeAt(const QDateTime &deadline)
{
    itimerspec spec{};
    if (deadline.isValid()) {
        // Zero would disarm the timer; the earliest moment after the epoch fires at once instead.
        const qint64 ms = qMax<qint64>(1, deadline.toMSecsSinceEpoch());
        spec.it_value.tv_sec = time_t(ms / 1000);
        spec.it_value.tv_nsec = long(ms % 1000) * 1000000L;
    }
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0)
        qWarning("timerfd_settime: %s", strerror(errno));
}

void SystemWallClock::readable()
{
    quint64 expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    // ECANCELED: the clock was set, so the deadline may now be nearer or farther than armed.
    if (got == sizeof expirations || (got < 0 && errno == ECANCELED))
        Q_EMIT woke();
}
