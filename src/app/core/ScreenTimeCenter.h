#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>

// Screen Time access, as one capability text for the bridge and one result line for the user.
// Stateless: every call reads the authorisation afresh. It only asks for and reports the access;
// it reads no usage data.
namespace ScreenTimeCenter {
// "recent_summary" once access is approved, otherwise "none"; a failure when the authorisation
// could not be read, since "none" would then be a guess.
QCoro::Task<Result<QString>> currentCapability();
// "Screen Time authorized", or "Screen Time authorization failed: " and the reason. Never fails.
// The bridge hears of a changed capability only at the next registration.
QCoro::Task<QString> requestAuthorization();
}
