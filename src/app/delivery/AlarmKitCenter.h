#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

// Hands alarm jobs to the system alarm service as real alarms, and asks for its permission.
// Stateless: every call reads the service afresh.
namespace AlarmKitCenter {
// One line for the user: "AlarmKit <state>", the unavailable text, or the failure text. Never fails.
QCoro::Task<QString> requestAuthorization();

// true when the job was handed to the service; false when the OS is too old or the permission is
// not granted (after asking when undecided). A failure of the service is passed through.
QCoro::Task<Result<bool>> schedule(AlarmJob job, std::optional<QString> soundName);

// The alarm identifier derived from a job id: the id's UTF-8 bytes summed onto 16 positions.
QString stableUuidString(const QString &jobId);
QUuid stableUuid(const QString &jobId);
}
