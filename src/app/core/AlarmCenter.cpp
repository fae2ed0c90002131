#include "core/AlarmCenter.h"

#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/OperatingSystem.h"

AlarmCenter::AlarmCenter(QObject *parent)
    : QObject(parent)
{
}

void AlarmCenter::setLastMessage(const QString &message)
{
    m_lastMessage = message;
    Q_EMIT lastMessageChanged();
}

void AlarmCenter::setNotificationStatus(UNAuthorizationStatus status)
{
    m_notificationStatus = status;
    Q_EMIT notificationStatusChanged();
}

void AlarmCenter::setAlarmKitStatus(const QString &status)
{
    m_alarmKitStatus = status;
    Q_EMIT alarmKitStatusChanged();
}

void AlarmCenter::appendScheduledAlarm(const AlarmJob &job)
{
    m_scheduledAlarms.append(job);
    Q_EMIT scheduledAlarmsChanged();
}

void AlarmCenter::refreshAlarmKitStatus()
{
    if (OperatingSystem::isAtLeast(26, 0))
        setAlarmKitStatus(caseName(AlarmManager::shared().authorizationState()));
    else
        setAlarmKitStatus(QStringLiteral("unavailable"));
}

QCoro::Task<> AlarmCenter::configure(SettingsStore *settings)
{
    m_settings = settings;
    co_await refreshAuthorizationStatus();
    refreshAlarmKitStatus();
}

QCoro::Task<> AlarmCenter::refreshAuthorizationStatus()
{
    const UNNotificationSettings current = co_await UNUserNotificationCenter::current().getNotificationSettings();
    setNotificationStatus(current.authorizationStatus);
}
