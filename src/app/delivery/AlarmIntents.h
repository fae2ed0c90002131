#pragma once

#include "platform/AlarmManager.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The two app intents a system alarm carries. The alarm service keeps them with the alarm and runs
// one when the user stops the ringing alarm or presses its "Snooze" button; each reports that
// answer to the bridge and finishes. They hold nothing but the alarm's job id.
namespace AlarmIntents {
// The one parameter of both intents.
inline const QString alarmIDKey = QStringLiteral("alarmID");
inline const QString alarmIDTitle = QStringLiteral("Alarm ID");

// The form in which the alarm service keeps an intent until it runs it.
AppIntentInvocation invocation(const QString &intent, const std::optional<QString> &alarmID);

// Reports `action` for the alarm and swallows any failure: the user's stop or snooze must always
// complete, whatever the bridge does. An intent never given an alarm id has nothing to report.
QCoro::Task<> perform(std::optional<QString> alarmID, QString action, std::optional<int> minutes);
}

struct StopVorlaneAlarmIntent {
    static inline const QString identifier = QStringLiteral("stop");
    static inline const QString title = QStringLiteral("I'm awake");
    static inline const QString action = QStringLiteral("ack");

    std::optional<QString> alarmID;

    StopVorlaneAlarmIntent() = default;
    explicit StopVorlaneAlarmIntent(QString alarmID) : alarmID(std::move(alarmID)) {}

    AppIntentInvocation invocation() const { return AlarmIntents::invocation(identifier, alarmID); }
    QCoro::Task<> perform() const { return AlarmIntents::perform(alarmID, action, std::nullopt); }
};

struct SnoozeVorlaneAlarmIntent {
    static inline const QString identifier = QStringLiteral("snooze");
    static inline const QString title = QStringLiteral("Need more time");
    static inline const QString action = QStringLiteral("snooze");
    static constexpr int minutes = 9;

    std::optional<QString> alarmID;

    SnoozeVorlaneAlarmIntent() = default;
    explicit SnoozeVorlaneAlarmIntent(QString alarmID) : alarmID(std::move(alarmID)) {}

    AppIntentInvocation invocation() const { return AlarmIntents::invocation(identifier, alarmID); }
    QCoro::Task<> perform() const { return AlarmIntents::perform(alarmID, action, minutes); }
};
