/*
 * Holds the permission and alarm-service states the screen shows, the status line, and the alarms
 * scheduled in this run; each setter emits its change signal. configure keeps the settings, then
 * reads the notification, AlarmKit and Screen Time states in that order. Each read stores its
 * failure text in that permission's slot, and permissionProblem reports the first non-empty slot
 * until a later read clears it.
 */
#include "core/AlarmCenter.h"

#include "core/ScreenTimeCenter.h"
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
    // Emits even when the message is unchanged.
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

QString AlarmCenter::permissionProblem() const
{
    // Slots are checked in enum order: notifications, then alarms, then Screen Time.
    for (const QString &problem : m_readProblems) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

void AlarmCenter::setReadProblem(Permission permission, const QString &problem)
{
    // Signals only when the reported first problem changes. A new alarms problem while
    // notifications already has one emits nothing.
    const QString before = permissionProblem();
    m_readProblems.at(std::size_t(permission)) = problem;
    if (permissionProblem() != before)
        Q_EMIT permissionProblemChanged();
}

void AlarmCenter::appendScheduledAlarm(const AlarmJob &job)
{
    m_scheduledAlarms.append(job);
    Q_EMIT scheduledAlarmsChanged();
}

void AlarmCenter::refreshAlarmKitStatus()
{
    // Below 26.0 there is no service to read, so no problem is recorded and the status is
    // "unavailable" instead of "unknown".
    if (!OperatingSystem::isAtLeast(26, 0)) {
        setReadProblem(Permission::alarms, QString());
        setAlarmKitStatus(QStringLiteral("unavailable"));
        return;
    }
    const Result<AlarmAuthorizationState> state = AlarmManager::shared().readAuthorizationState();
    setReadProblem(Permission::alarms, state ? QString() : state.error().description);
    // A failed read shows "unknown" and leaves its text as the alarms problem.
    setAlarmKitStatus(state ? caseName(*state) : QStringLiteral("unknown"));
}

QCoro::Task<> AlarmCenter::configure(SettingsStore *settings)
{
    // Kept before the reads, so isConfigured is true even while they are awaited.
    m_settings = settings;
    co_await refreshPermissionStates();
}

QCoro::Task<> AlarmCenter::refreshPermissionStates()
{
    co_await refreshAuthorizationStatus();
    refreshAlarmKitStatus();
    // Only its readability matters here: the screen shows no Screen Time state, the bridge hears
    // the capability at registration, which reads it again.
    (void)co_await readUsageCapability();
}

QCoro::Task<> AlarmCenter::refreshAuthorizationStatus()
{
    const Result<UNNotificationSettings> current = co_await UNUserNotificationCenter::current().readNotificationSettings();
    setReadProblem(Permission::notifications, current ? QString() : current.error().description);
    // A state that could not be read is kept as "not determined", the value nothing is granted by;
    // the problem set above says it is no answer.
    setNotificationStatus(current ? current->authorizationStatus : UNAuthorizationStatus::notDetermined);
}

QCoro::Task<Result<QString>> AlarmCenter::readUsageCapability()
{
    Result<QString> capability = co_await ScreenTimeCenter::currentCapability();
    setReadProblem(Permission::screenTime, capability ? QString() : capability.error().description);
    co_return capability;
}
