#include "core/AlarmCenter.h"

#include "bridge/APIClient.h"
#include "settings/SettingsStore.h"
#include "platform/OperatingSystem.h"

namespace {
QString notificationCapability(UNAuthorizationStatus status)
{
    switch (status) {
    case UNAuthorizationStatus::authorized:
    case UNAuthorizationStatus::provisional:
    case UNAuthorizationStatus::ephemeral:
        return QStringLiteral("notification");
    case UNAuthorizationStatus::notDetermined:
    case UNAuthorizationStatus::denied:
        break;
    }
    return QStringLiteral("none");
}
}

QCoro::Task<> AlarmCenter::registerDevice()
{
    // Held for the whole call: a configure while the request is in flight must not redirect the
    // answer into another store.
    SettingsStore *const settings = m_settings;
    if (!settings)
        co_return;
    if (settings->settingsUnreadable()) {
        // The URL in memory is the built-in default, not the user's: the token must not go there.
        settings->setStatusMessage(QStringLiteral("Registration failed: ") + settings->settingsProblem());
        setLastMessage(settings->statusMessage());
        co_return;
    }
    // States the last read could not get are read again: they may be readable by now.
    if (!permissionProblem().isEmpty())
        co_await refreshPermissionStates();
    const Result<QString> usageCapability = co_await readUsageCapability();
    if (const QString problem = permissionProblem(); !problem.isEmpty() || !usageCapability) {
        // The capabilities sent would be guesses: "none" for a permission the user may have granted.
        settings->setStatusMessage(QStringLiteral("Registration failed: ") + problem);
        setLastMessage(settings->statusMessage());
        co_return;
    }
    const APIClient client = APIClient::fromSettings(settings->serverURL(), settings->apiToken());

    DeviceRegistrationRequest request;
    request.deviceId = settings->deviceId();
    // The value the bridge protocol fixes for this app, whatever system it runs on.
    request.platform = QStringLiteral("ios");
    request.appVersion = Bundle::shortVersion().value_or(QStringLiteral("0.1.0"));
    // As last read, at start-up or by the last permission request; registering re-reads it only
    // when a permission state could not be read.
    request.notificationCapability = notificationCapability(m_notificationStatus);
    request.usageCapability = *usageCapability;

    const Result<DeviceRegistrationResponse> answer = co_await client.registerDevice(request);
    if (!answer) {
        // `registered` keeps its value: a bridge that could not be reached said nothing about it.
        settings->setStatusMessage(QStringLiteral("Registration failed: ") + answer.error().description);
        setLastMessage(settings->statusMessage());
        co_return;
    }
    // An `ok` false answer is the bridge's decision, not a failure: it is shown like any other.
    settings->setRegistered(answer->ok);
    settings->setStatusMessage(answer->message.value_or(QStringLiteral("Registered as ") + answer->deviceId));
    setLastMessage(settings->statusMessage());
}
