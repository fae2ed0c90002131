#pragma once

#include "alarmd/DesktopNotifications.h"
#include "platform/ServiceStore.h"

#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class AlarmSound;
class AnswerLauncher;
class WakeTimer;

// The heart of the alarm service: keeps the wake timer on the earliest pending alarm or
// notification in the store, rings alarms and delivers notifications when they fall due (late
// ones saying so), and turns the user's answers into runs of the app. Everything it decides is
// written back to the store, so a restart carries on where it stopped.
class AlarmScheduler : public QObject
{
    Q_OBJECT
public:
    // How long an alarm rings before it is left on screen as missed.
    static constexpr std::chrono::milliseconds defaultRingLimit = std::chrono::minutes(10);

    AlarmScheduler(std::shared_ptr<ServiceStore> store, WakeTimer &timer, DesktopNotifications &notifications,
                   AnswerLauncher &launcher, std::chrono::milliseconds ringLimit = defaultRingLimit,
                   QObject *parent = nullptr);
    ~AlarmScheduler() override;

    // Reads the store, rings or delivers whatever is due and arms the timer for the next item;
    // the store's failure when it could not be read (then it tries again a little later).
    std::optional<QString> reload();
    // The same for the items written since the last read alone (everything when items were
    // removed meanwhile): what the app's hand-over after each new item costs stays the same
    // however many items the store holds.
    std::optional<QString> catchUp();
    // The deadline the timer is armed for, in ms since the epoch; -1 when nothing is pending.
    qint64 armedFor() const { return m_armedFor; }

    // The line that marks an item as late, e.g. "Missed at 07:30" (local time).
    static QString missedLine(const QDateTime &due);

private:
    struct Presented; // one ringing alarm or shown notification

    std::optional<QString> scan(bool everything);
    void setDue(const QString &key, std::optional<qint64> due); // nullopt: nothing to wait for

    // `missed`: shown silently as missed, as it was left by an earlier run of the service.
    void ring(const ServiceStore::ScheduledAlarm &alarm, bool late, bool missed = false);
    void deliver(const ServiceStore::PendingNotification &request, bool late);
    void leaveAsMissed(QString key);
    void onAction(uint id, const QString &action);
    void onClosed(uint id, uint reason);
    void finish(const QString &key, bool closeNotice);
    QCoro::Task<> show(QString key, DesktopNotifications::Notice notice);
    Presented *byNotice(uint id);

    std::shared_ptr<ServiceStore> m_store;
    WakeTimer &m_timer;
    DesktopNotifications &m_notifications;
    AnswerLauncher &m_launcher;
    std::chrono::milliseconds m_ringLimit;
    QHash<QString, std::shared_ptr<Presented>> m_presented; // by "a<slot>" / "n<identifier>"
    qint64 m_armedFor = -1;
    // Pending items still to come, by key and in time order; the timer waits for the first.
    QHash<QString, qint64> m_due;
    std::set<std::pair<qint64, QString>> m_dueOrder;
    qint64 m_revision = -1; // of the store, as of the last read
    qint64 m_removals = -1;
    bool m_firstScan = true;
};
