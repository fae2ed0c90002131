#pragma once

#include "platform/UserNotifications.h"

#include <QMap>
#include <QStringList>
#include <optional>

// The reading of the arguments the alarm and notification services pass to the app, kept apart
// from the verbs that act on them so that it can be exercised on any input without side effects.
namespace CommandArguments {
// "--name VALUE" or "--name=VALUE" for each of `names`, nothing else; nullopt when anything is
// missing, repeated or unknown.
std::optional<QMap<QString, QString>> options(const QStringList &args, const QStringList &names);

// "--action ID --user-info JSON" (in either order) whose JSON is an object, as the response the
// notification service hands over; nullopt for anything else.
std::optional<UNNotificationResponse> notificationResponse(const QStringList &args);
}
