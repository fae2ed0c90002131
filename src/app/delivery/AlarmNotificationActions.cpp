#include "delivery/AlarmNotificationActions.h"

#include "delivery/AlarmActionReport.h"

#include <cstdio>
#include <optional>

namespace {
const QString kStopAction = QStringLiteral("stop");
const QString kSnoozeAction = QStringLiteral("snooze");
const QString kNeedMoreTimeAction = QStringLiteral("need_more_time");

struct Report {
    QString action;
    std::optional<int> minutes;
};

Report reportFor(const QString &actionIdentifier)
{
    if (actionIdentifier == UNNotificationDefaultActionIdentifier || actionIdentifier == kStopAction
        || actionIdentifier == QLatin1String("ack"))
        return {QStringLiteral("ack"), std::nullopt};
    if (actionIdentifier == kSnoozeAction)
        return {QStringLiteral("snooze"), 9};
    if (actionIdentifier == kNeedMoreTimeAction)
        return {QStringLiteral("snooze"), 15};
    // A dismissal, and anything the app does not know: the user is done with this alarm.
    return {QStringLiteral("clear"), std::nullopt};
}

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

QCoro::Task<> AlarmNotificationActions::handle(UNNotificationResponse response)
{
    const QJsonValue alarmId = response.notification.request.content.userInfo.value(alarmIdKey);
    if (!alarmId.isString())
        co_return; // not one of the alarm notifications: nothing to report
    const Report report = reportFor(response.actionIdentifier);
    const Result<EmptyResponse> sent = co_await AlarmActionReport::send(alarmId.toString(), report.action, report.minutes);
    if (!sent)
        printFallbackLine(sent.error().description);
}
