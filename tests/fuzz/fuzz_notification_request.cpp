// A pending notification and the registered categories as the notification service keeps them,
// and the answer read from the stored user info once the user acts on the notification.
#include "FuzzCheck.h"

#include "delivery/AlarmNotificationActions.h"
#include "platform/UserNotifications.h"

#include <QJsonDocument>

// Whatever object the input parses to is read both as a request and as a category, since the
// fuzzer cannot tell which stored form it holds; each must survive its own toJson unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject())
        return 0;
    const UNNotificationRequest request = UNNotificationRequest::fromJson(document.object());
    FUZZ_CHECK(UNNotificationRequest::fromJson(request.toJson()) == request);
    FUZZ_CHECK(request.encode() == QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact));
    const UNNotificationCategory category = UNNotificationCategory::fromJson(document.object());
    FUZZ_CHECK(UNNotificationCategory::fromJson(category.toJson()) == category);

    UNNotificationResponse response;
    response.notification.request = request;
    // Four actions: the two system identifiers, "snooze", and the request's own identifier as an
    // arbitrary one.
    for (const QString &action : {UNNotificationDefaultActionIdentifier, UNNotificationDismissActionIdentifier,
                                  QStringLiteral("snooze"), request.identifier}) {
        response.actionIdentifier = action;
        const auto answer = AlarmNotificationActions::answerFor(response);
        // Whether an answer exists depends only on the user info holding a string under
        // alarmIdKey, never on which action was chosen.
        FUZZ_CHECK(answer.has_value() == request.content.userInfo.value(AlarmNotificationActions::alarmIdKey).isString());
        if (answer)
            FUZZ_CHECK(answer->action == QLatin1String("ack") || answer->action == QLatin1String("snooze")
                       || answer->action == QLatin1String("clear"));
    }
    return 0;
}
