#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"
#include "platform/UserNotifications.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <utility>

class SettingsStore;

// The app's central controller: the permission and alarm-service status the main screen shows, the
// jobs scheduled in this run, and one status line that every operation reports into. Lives on the
// main thread; its operations are coroutines that interleave only where they await.
class AlarmCenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int notificationStatus READ notificationStatusValue NOTIFY notificationStatusChanged)
    Q_PROPERTY(QString alarmKitStatus READ alarmKitStatus NOTIFY alarmKitStatusChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage WRITE setLastMessage NOTIFY lastMessageChanged)

public:
    explicit AlarmCenter(QObject *parent = nullptr);

    UNAuthorizationStatus notificationStatus() const { return m_notificationStatus; }
    int notificationStatusValue() const { return int(m_notificationStatus); }
    QString alarmKitStatus() const { return m_alarmKitStatus; }
    const QList<AlarmJob> &scheduledAlarms() const { return m_scheduledAlarms; }
    QString lastMessage() const { return m_lastMessage; }
    void setLastMessage(const QString &message);

    bool isConfigured() const { return m_settings != nullptr; }
    SettingsStore *settings() const { return m_settings; }

    // Start-up: keeps the settings and reads both permission states. Writes no status line.
    QCoro::Task<> configure(SettingsStore *settings);
    QCoro::Task<> refreshAuthorizationStatus();

    QCoro::Task<> requestNotificationPermission();
    QCoro::Task<> requestAlarmKitPermission();
    QCoro::Task<> registerDevice();
    QCoro::Task<> pollPendingAlarms();
    // The one operation that hands its failure to the caller.
    QCoro::Task<Result<void>> schedule(AlarmJob job);
    QCoro::Task<> scheduleTestAlarm(AlarmJob::Severity severity);

    struct SoundChoice {
        QString name;  // file name handed to the alarm or notification service
        QString label; // words for the status line after "scheduled with "
    };
    SoundChoice alarmSoundChoice(AlarmJob::Severity severity) const;
    bool writeCurrentTaskSnapshot(const AlarmJob &job);

Q_SIGNALS:
    void notificationStatusChanged();
    void alarmKitStatusChanged();
    void scheduledAlarmsChanged();
    void lastMessageChanged();

protected:
    void setNotificationStatus(UNAuthorizationStatus status);
    void setAlarmKitStatus(const QString &status);
    void appendScheduledAlarm(const AlarmJob &job);
    // The alarm-service status as start-up reads it: the state's name, or "unavailable".
    void refreshAlarmKitStatus();

private:
    SettingsStore *m_settings = nullptr; // owned by the app, which outlives this object
    UNAuthorizationStatus m_notificationStatus = UNAuthorizationStatus::notDetermined;
    QString m_alarmKitStatus = QStringLiteral("unknown");
    QList<AlarmJob> m_scheduledAlarms;
    QString m_lastMessage = QStringLiteral("No alarms scheduled");
};
