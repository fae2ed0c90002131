#include "cli/CommandVerbs.h"

#include "cli/CommandArguments.h"
#include "delivery/AlarmIntents.h"
#include "delivery/AlarmNotificationActions.h"

// The way back from the alarm and notification services into the app. Both verbs are run by a
// service, not by a person: whatever they are given, they exit 0 and print nothing of their own,
// so that a service never sees the app's answer as failed. Arguments that do not make a complete
// answer (an unknown intent, a missing or repeated option, anything extra) are dropped unreported,
// as guessing at what the user did would tell the bridge something untrue.

QCoro::Task<int> CommandVerbs::performIntent(CommandLine::Context &context)
{
    const QString intent = context.args.value(0);
    const auto values = CommandArguments::options(context.args.mid(1), {QStringLiteral("--alarm-id")});
    if (!values)
        co_return CommandLine::success;
    const QString alarmId = values->value(QStringLiteral("--alarm-id"));
    if (intent == StopVorlaneAlarmIntent::identifier)
        co_await StopVorlaneAlarmIntent(alarmId).perform();
    else if (intent == SnoozeVorlaneAlarmIntent::identifier)
        co_await SnoozeVorlaneAlarmIntent(alarmId).perform();
    co_return CommandLine::success;
}

QCoro::Task<int> CommandVerbs::notificationResponse(CommandLine::Context &context)
{
    std::optional<UNNotificationResponse> response = CommandArguments::notificationResponse(context.args);
    if (!response)
        co_return CommandLine::success;
    // Through the delegate the app installed at launch, as the notification service would.
    co_await UNUserNotificationCenter::current().deliverResponse(std::move(*response));
    co_return CommandLine::success;
}
