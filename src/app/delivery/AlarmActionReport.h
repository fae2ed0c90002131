#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// One report to the bridge of what the user did with a ringing alarm. It runs when the alarm or
// notification service hands back the user's answer, often in a process that has no settings
// object, so the settings are read straight from storage each time: the bridge URL and device id
// as stored (no default bridge, "unknown-device" for no id), the token from the keyring (empty
// when there is none or the keyring cannot be read).
namespace AlarmActionReport {
inline const QString unknownDeviceId = QStringLiteral("unknown-device");

// POSTs {deviceId, action, at = now, minutes} to /alarms/<alarmId>/<action>.
QCoro::Task<Result<EmptyResponse>> send(QString alarmId, QString action, std::optional<int> minutes);
}
