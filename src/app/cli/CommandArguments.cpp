/*
 * Turns the argument lists the alarm and notification services pass into named option values, and
 * from those into a notification response. Every failure gives nullopt, never a partial result.
 * notificationResponse relies on options to require both options exactly once before it parses any
 * JSON.
 */
#include "cli/CommandArguments.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<QMap<QString, QString>> CommandArguments::options(const QStringList &args, const QStringList &names)
{
    QMap<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        // An inline value needs a leading "--" and an '='. "--user-info={"a":1}" splits at the
        // first '=', so the JSON keeps any later '='. Without both, the next argument is the
        // value, even when it starts with "--".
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
    // Unknown and repeated names were already refused, so equal sizes mean every name in `names`
    // was given.
    if (values.size() != names.size())
        return std::nullopt;
    return values;
}

std::optional<UNNotificationResponse> CommandArguments::notificationResponse(const QStringList &args)
{
    const auto values = options(args, {QStringLiteral("--action"), QStringLiteral("--user-info")});
    if (!values)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument userInfo = QJsonDocument::fromJson(values->value(QStringLiteral("--user-info")).toUtf8(), &error);
    // JSON that parses but is an array or a scalar is refused as well.
    if (error.error != QJsonParseError::NoError || !userInfo.isObject())
        return std::nullopt;

    UNNotificationResponse response;
    response.actionIdentifier = values->value(QStringLiteral("--action"));
    response.notification.request.content.userInfo = userInfo.object();
    return response;
}
