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
    co_await refreshAuthorizationStatus();
    // The line reports what the request answered, which the refreshed status need not repeat.
    setLastMessage(*granted ? QStringLiteral("Notification permission granted")
                            : QStringLiteral("Notification permission denied"));
}

QCoro::Task<> AlarmCenter::requestAlarmKitPermission()
{
    const QString line = co_await AlarmKitCenter::requestAuthorization();
    setAlarmKitStatus(line);
    setLastMessage(alarmKitStatus());
}
