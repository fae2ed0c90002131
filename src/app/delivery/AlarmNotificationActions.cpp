#include "delivery/AlarmNotificationActions.h"

#include "delivery/AlarmActionReport.h"

#include <cstdio>
#include <optional>

namespace {
const QString kStopAction = QStringLiteral("stop");
const QString kSnoozeAction = QStringLiteral("snooze");
const QString kNeedMoreTimeAction = QStringLiteral("need_more_time");

void printFallbackLine(const QString &reason)
{
    // The only trace of a lost answer: there is no log file, and the user is not interrupted.
    const QByteArray line = QStringLiteral("🔴 FALLBACK: alarm callback failed - Reason: %1 - Impact: VPS may not know "
                                           "the phone action succeeded\n")
                                .arg(reason)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
}

void AlarmNotificationActions::registerCategories()
{
    const UNNotificationCategory category{
        categoryIdentifier,
        {
            // Stopping the alarm must come from someone who can unlock the device.
            {kStopAction, QStringLiteral("I'm awake"), UNNotificationActionOptions::authenticationRequired},
            {kSnoozeAction, QStringLiteral("Snooze"), 0},
            {kNeedMoreTimeAction, QStringLiteral("Need more time"), UNNotificationActionOptions::foreground},
        },
        {},
        // Without it a swipe-away would never reach the bridge, which would keep waiting for an answer.
        UNNotificationCategoryOptions::customDismissAction,
    };
    UNUserNotificationCenter::current().setNotificationCategories({category});
}

std::optional<AlarmNotificationActions::Answer> AlarmNotificationActions::answerFor(const UNNotificationResponse &response)
{
    const QJsonValue alarmId = response.notification.request.content.userInfo.value(alarmIdKey);
    if (!alarmId.isString())
        return std::nullopt; // not one of the alarm notifications: nothing to report
    const QString &actionIdentifier = response.actionIdentifier;
    if (actionIdentifier == UNNotificationDefaultActionIdentifier || actionIdentifier == kStopAction
        || actionIdentifier == QLatin1String("ack"))
        return Answer{alarmId.toString(), QStringLiteral("ack"), std::nullopt};
    if (actionIdentifier == kSnoozeAction)
        return Answer{alarmId.toString(), QStringLiteral("snooze"), 9};
    if (actionIdentifier == kNeedMoreTimeAction)
        return Answer{alarmId.toString(), QStringLiteral("snooze"), 15};
    // A dismissal, and anything the app does not know: the user is done with this alarm.
    return Answer{alarmId.toString(), QStringLiteral("clear"), std::nullopt};
}

QCoro::Task<> AlarmNotificationActions::handle(UNNotificationResponse response)
{
    const std::optional<Answer> answer = answerFor(response);
    if (!answer)
        co_return;
    const Result<EmptyResponse> sent = co_await AlarmActionReport::send(answer->alarmId, answer->action, answer->minutes);
    if (!sent)
        printFallbackLine(sent.error().description);
}
