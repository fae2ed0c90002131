// What the notification service hands to `vorlane notification-response`: the action on the first
// line, the notification's user info after it. Any answer read from it names the alarm the user
// info names and one of the three reports the bridge knows.
#include "FuzzCheck.h"

#include "cli/CommandArguments.h"
#include "delivery/AlarmNotificationActions.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype newline = bytes.indexOf('\n');
    const QString action = QString::fromUtf8(bytes.left(newline < 0 ? 0 : newline));
    const QString userInfo = QString::fromUtf8(newline < 0 ? bytes : bytes.mid(newline + 1));

    const auto response = CommandArguments::notificationResponse(
        {QStringLiteral("--action"), action, QStringLiteral("--user-info"), userInfo});
    const auto inline_ = CommandArguments::notificationResponse(
        {QStringLiteral("--user-info=") + userInfo, QStringLiteral("--action=") + action});
    FUZZ_CHECK(response.has_value() == inline_.has_value());
    if (!response)
        return 0;
    FUZZ_CHECK(response->actionIdentifier == action);
    FUZZ_CHECK(response->notification.request.content.userInfo == inline_->notification.request.content.userInfo);

    const auto answer = AlarmNotificationActions::answerFor(*response);
    const QJsonValue alarmId = response->notification.request.content.userInfo.value(AlarmNotificationActions::alarmIdKey);
    FUZZ_CHECK(answer.has_value() == alarmId.isString());
    if (!answer)
        return 0;
    FUZZ_CHECK(answer->alarmId == alarmId.toString());
    if (answer->action == QLatin1String("snooze"))
        FUZZ_CHECK(answer->minutes == 9 || answer->minutes == 15);
    else
        FUZZ_CHECK((answer->action == QLatin1String("ack") || answer->action == QLatin1String("clear"))
                   && !answer->minutes);
    return 0;
}
