#include "core/AlarmCenter.h"

#include "delivery/AlarmKitCenter.h"

QCoro::Task<> AlarmCenter::requestNotificationPermission()
{
    const Result<bool> granted = co_await UNUserNotificationCenter::current().requestAuthorization(
        UNAuthorizationOptions::alert | UNAuthorizationOptions::badge | UNAuthorizationOptions::sound);
    if (!granted) {
        // The status is not re-read: a failed request decided nothing.
        setLastMessage(QStringLiteral("Notification permission failed: ") + granted.error().description);
        co_return;
    }
    // The store answered, so states it could not give before are read again with this one.
    if (permissionProblem().isEmpty())
        co_await refreshAuthorizationStatus();
    else
        co_await refreshPermissionStates();
    // The line reports what the request answered, which the refreshed status need not repeat.
    setLastMessage(*granted ? QStringLiteral("Notification permission granted")
                            : QStringLiteral("Notification permission denied"));
}

QCoro::Task<> AlarmCenter::requestAlarmKitPermission()
{
    const QString line = co_await AlarmKitCenter::requestAuthorization();
    // States that could not be read before are read again, as the store may answer by now; the
    // request's line stays the status all the same.
    if (!permissionProblem().isEmpty())
        co_await refreshPermissionStates();
    setAlarmKitStatus(line);
    setLastMessage(alarmKitStatus());
}
