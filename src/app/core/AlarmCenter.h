#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"
#include "platform/UserNotifications.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <utility>

class SettingsStore;
class SnapshotWriter;

// The app's central controller: the permission and alarm-service status the main screen shows, the
// jobs scheduled in this run, and one status line that every operation reports into. Lives on the
// main thread; its operations are coroutines that interleave only where they await.
class AlarmCenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int notificationStatus READ notificationStatusValue NOTIFY notificationStatusChanged)
    Q_PROPERTY(QString alarmKitStatus READ alarmKitStatus NOTIFY alarmKitStatusChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage WRITE setLastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(QString permissionProblem READ permissionProblem NOTIFY permissionProblemChanged)

public:
    explicit AlarmCenter(QObject *parent = nullptr);

    UNAuthorizationStatus notificationStatus() const { return m_notificationStatus; }
    int notificationStatusValue() const { return int(m_notificationStatus); }
    // False while the notification state could not be read: the status above is then a stand-in.
    bool isNotificationStatusRead() const { return readProblem(Permission::notifications).isEmpty(); }
    QString alarmKitStatus() const { return m_alarmKitStatus; }
    // Why a permission state could not be read when it was last read, empty while every one could.
    // Cleared by the next read that works.
    QString permissionProblem() const;
    const QList<AlarmJob> &scheduledAlarms() const { return m_scheduledAlarms; }
    QString lastMessage() const { return m_lastMessage; }
    void setLastMessage(const QString &message);

    bool isConfigured() const { return m_settings != nullptr; }
    SettingsStore *settings() const { return m_settings; }

    // Start-up: keeps the settings and reads the permission states. Writes no status line.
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
    void permissionProblemChanged();

protected:
    void setNotificationStatus(UNAuthorizationStatus status);
    void setAlarmKitStatus(const QString &status);
    void appendScheduledAlarm(const AlarmJob &job);
    // The alarm-service status as start-up reads it: the state's name, "unavailable", or "unknown"
    // when it could not be read.
    void refreshAlarmKitStatus();
    // Every permission state this object reports or sends, read afresh.
    QCoro::Task<> refreshPermissionStates();

private:
    enum class Permission { notifications, alarms, screenTime };
    QString readProblem(Permission permission) const { return m_readProblems.at(std::size_t(permission)); }
    void setReadProblem(Permission permission, const QString &problem);
    // The bridge's usage capability, read afresh; its failure is kept as the Screen Time problem.
    QCoro::Task<Result<QString>> readUsageCapability();

    SettingsStore *m_settings = nullptr; // owned by the app, which outlives this object
    SnapshotWriter *m_snapshotWriter = nullptr; // while a poll schedules its jobs
    UNAuthorizationStatus m_notificationStatus = UNAuthorizationStatus::notDetermined;
    QString m_alarmKitStatus = QStringLiteral("unknown");
    QList<AlarmJob> m_scheduledAlarms;
    QString m_lastMessage = QStringLiteral("No alarms scheduled");
    std::array<QString, 3> m_readProblems; // by Permission
};
