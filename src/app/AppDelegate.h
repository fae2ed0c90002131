#pragma once

#include "platform/UserNotifications.h"

// Receives the launch callback and the notification service's callbacks. Holds no state.
class AppDelegate : public UNUserNotificationCenterDelegate
{
public:
    // Installs itself as the notification delegate, then registers the alarm category, so a
    // response that launched the app finds both in place. Always true.
    bool didFinishLaunching();

    QCoro::Task<int> willPresent(UNUserNotificationCenter &center, UNNotification notification) override;
    QCoro::Task<> didReceive(UNUserNotificationCenter &center, UNNotificationResponse response) override;

    // Banner, list and sound; never a badge.
    static constexpr int foregroundPresentationOptions = UNNotificationPresentationOptions::banner
        | UNNotificationPresentationOptions::list | UNNotificationPresentationOptions::sound;
};
