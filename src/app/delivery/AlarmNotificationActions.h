#pragma once

#include "platform/UserNotifications.h"

#include <QCoroTask>

// The alarm notification category and the reports sent to the bridge when the user answers a
// fallback notification.
namespace AlarmNotificationActions {
inline const QString categoryIdentifier = QStringLiteral("VORLANE_ALARM");
inline const QString alarmIdKey = QStringLiteral("alarmId");

// Replaces the registered categories with the alarm category and its actions "stop", "snooze"
// and "need_more_time". (`register` is reserved in C++.)
void registerCategories();

// Reports the user's answer to the bridge: a tap, "stop" or "ack" as "ack"; "snooze" as a
// 9-minute and "need_more_time" as a 15-minute "snooze"; a dismissal or anything else as "clear".
// A response without a text "alarmId" is ignored; a failed report prints one "🔴 FALLBACK: …" line
// on standard output. Never fails.
QCoro::Task<> handle(UNNotificationResponse response);
}
