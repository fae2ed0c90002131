#include "cli/CommandVerbs.h"

#include "delivery/AlarmIntents.h"
#include "delivery/AlarmNotificationActions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <optional>

// The way back from the alarm and notification services into the app. Both verbs are run by a
// service, not by a person: whatever they are given, they exit 0 and print nothing of their own,
// so that a service never sees the app's answer as failed. Arguments that do not make a complete
// answer (an unknown intent, a missing or repeated option, anything extra) are dropped unreported,
// as guessing at what the user did would tell the bridge something untrue.

namespace {
// "--name VALUE" or "--name=VALUE" for each of `names`, nothing else; nullopt when anything is
// missing, repeated or unknown.
std::optional<QMap<QString, QString>> options(const QStringList &args, const QStringList &names)
{
    QMap<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else {
            return std::nullopt;
        }
        if (!names.contains(name) || values.contains(name))
            return std::nullopt;
        values.insert(name, value);
    }
    if (values.size() != names.size())
        return std::nullopt;
    return values;
}
}

QCoro::Task<int> CommandVerbs::performIntent(CommandLine::Context &context)
{
    const QString intent = context.args.value(0);
    const auto values = options(context.args.mid(1), {QStringLiteral("--alarm-id")});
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
    const auto values = options(context.args, {QStringLiteral("--action"), QStringLiteral("--user-info")});
    if (!values)
        co_return CommandLine::success;
    QJsonParseError error;
    const QJsonDocument userInfo = QJsonDocument::fromJson(values->value(QStringLiteral("--user-info")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !userInfo.isObject())
        co_return CommandLine::success;

    UNNotificationResponse response;
    response.actionIdentifier = values->value(QStringLiteral("--action"));
    response.notification.request.content.userInfo = userInfo.object();
    // Through the delegate the app installed at launch, as the notification service would.
    co_await UNUserNotificationCenter::current().deliverResponse(std::move(response));
    co_return CommandLine::success;
}
