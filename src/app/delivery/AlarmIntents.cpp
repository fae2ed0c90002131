#include "delivery/AlarmIntents.h"

#include "delivery/AlarmActionReport.h"

AppIntentInvocation AlarmIntents::invocation(const QString &intent, const std::optional<QString> &alarmID)
{
    QJsonObject parameters;
    if (alarmID)
        parameters.insert(alarmIDKey, *alarmID);
    return AppIntentInvocation{intent, parameters};
}

QCoro::Task<> AlarmIntents::perform(std::optional<QString> alarmID, QString action, std::optional<int> minutes)
{
    if (!alarmID)
        co_return;
    // The outcome is deliberately dropped: the bridge may not learn of this answer, and nothing on
    // the phone tells the user or tries again.
    (void)co_await AlarmActionReport::send(std::move(*alarmID), std::move(action), minutes);
}
