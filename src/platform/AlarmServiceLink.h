#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>

// The app's line to the alarm service daemon on the session bus. The daemon owns every alarm and
// notification once it is stored: the app writes the store (the one durable write per item) and
// then asks the daemon to re-read it, which it answers only once the new item is armed.
namespace AlarmServiceLink {
// The daemon's bus name; VORLANE_ALARM_SERVICE_NAME replaces it so that tests sharing one bus
// each reach a daemon of their own.
QString serviceName();
// The bus name the app's window holds while it is open (VORLANE_APP_SERVICE_NAME replaces it).
QString appServiceName();
inline const QString objectPath = QStringLiteral("/org/vorlane/AlarmService");
inline const QString interfaceName = QStringLiteral("org.vorlane.AlarmService");
inline const QString appObjectPath = QStringLiteral("/org/vorlane/Vorlane");
inline const QString appInterfaceName = QStringLiteral("org.vorlane.Vorlane");

// The daemon program to start when D-Bus activation cannot: VORLANE_ALARMD_BINARY, else
// `vorlane-alarmd` beside the running program, else on PATH; empty when none is found.
QString daemonBinary();

// Makes sure the daemon holds its bus name: through D-Bus activation where its service file is
// installed, else by starting the program detached and waiting for the name.
QCoro::Task<Result<void>> ensureRunning();
// Tells the daemon the store changed; succeeds once the daemon has armed what the store holds.
// Inside a HandOverBatch, once the daemon has answered one call of the batch, it returns as soon
// as the request is on its way: the item is already durable, and the batch's finish() confirms.
QCoro::Task<Result<void>> reload();

// Many items stored one after another (a poll): each is durable before the next, but the daemon
// is asked to re-read without waiting for its answer each time, and one awaited call at the end
// confirms that it has armed them all. Batches in one process nest into one.
class HandOverBatch
{
public:
    HandOverBatch();
    ~HandOverBatch();
    HandOverBatch(const HandOverBatch &) = delete;
    HandOverBatch &operator=(const HandOverBatch &) = delete;

    // Succeeds once the daemon has armed everything stored so far. Call it before reporting any
    // item of the batch as scheduled.
    QCoro::Task<Result<void>> finish();

private:
    bool m_open = true;
};

inline const QString failureDomain = QStringLiteral("AlarmService");
}
