#pragma once

#include "platform/UserNotifications.h"

#include <QCoroTask>
#include <optional>

// The alarm notification category and the reports sent to the bridge when the user answers a
// fallback notification.
namespace AlarmNotificationActions {
inline const QString categoryIdentifier = QStringLiteral("VORLANE_ALARM");
inline const QString alarmIdKey = QStringLiteral("alarmId");

// Replaces the registered categories with the alarm category and its actions "stop", "snooze"
// and "need_more_time". (`register` is reserved in C++.)
void registerCategories();

// What a response tells the bridge about one alarm.
struct Answer {
    QString alarmId;
    QString action; // "ack", "snooze" or "clear"
    std::optional<int> minutes;
    friend bool operator==(const Answer &, const Answer &) = default;
};

// The answer a response carries: a tap, "stop" or "ack" as "ack"; "snooze" as a 9-minute and
// "need_more_time" as a 15-minute "snooze"; a dismissal or anything else as "clear". Nullopt for a
// response without a text "alarmId", which is not about an alarm notification.
std::optional<Answer> answerFor(const UNNotificationResponse &response);

// Reports answerFor(response) to the bridge; a response without an answer is ignored, a failed
// report prints one "🔴 FALLBACK: …" line on standard output. Never fails.
QCoro::Task<> handle(UNNotificationResponse response);
}
