#pragma once

#include "platform/UserNotifications.h"

#include <QCoroTask>

// The alarm notification category and the reports sent to the bridge when the user answers a
// fallback notification.
namespace AlarmNotificationActions {
inline const QString categoryIdentifier = QStringLiteral("VORLANE_ALARM");
inline const QString alarmIdKey = QStringLiteral("alarmId");

// Replaces the registered categories with the alarm category. (`register` is reserved in C++.)
void registerCategories();
QCoro::Task<> handle(UNNotificationResponse response);
}
