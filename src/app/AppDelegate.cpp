/*
 * Launch wiring for notifications: the delegate installs itself, registers the alarm category,
 * shows foreground notifications with fixed options and hands each response to the alarm actions.
 */
#include "app/AppDelegate.h"

#include "delivery/AlarmNotificationActions.h"

bool AppDelegate::didFinishLaunching()
{
    UNUserNotificationCenter::current().setDelegate(this);
    AlarmNotificationActions::registerCategories();
    return true;
}

QCoro::Task<int> AppDelegate::willPresent(UNUserNotificationCenter &, UNNotification)
{
    co_return foregroundPresentationOptions;
}

QCoro::Task<> AppDelegate::didReceive(UNUserNotificationCenter &, UNNotificationResponse response)
{
    // The callback completes only when the alarm handler's task has finished.
    co_await AlarmNotificationActions::handle(std::move(response));
}
