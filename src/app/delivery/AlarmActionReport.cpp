#include "delivery/AlarmActionReport.h"

#include "bridge/APIClient.h"
#include "settings/SettingsStore.h"
#include "platform/Clock.h"
#include "platform/SecureCredentialStore.h"
#include "platform/UserDefaults.h"

namespace {
QString storedToken()
{
    // An unreadable keyring is treated like a missing token: the report still goes out, and a
    // bridge that insists on a token refuses it, which the caller learns as a failed report.
    const Result<std::optional<QString>> token = SecureCredentialStore::shared().read(SettingsStore::apiTokenKey);
    return token && *token ? **token : QString();
}
}

QCoro::Task<Result<EmptyResponse>> AlarmActionReport::send(QString alarmId, QString action, std::optional<int> minutes)
{
    UserDefaults &defaults = UserDefaults::standard();
    const APIClient client = APIClient::fromStoredValues(defaults.string(SettingsStore::serverURLKey), storedToken());
    AlarmActionRequest request{defaults.string(SettingsStore::deviceIdKey).value_or(unknownDeviceId),
                               std::move(action), Clock::now(), minutes};
    co_return co_await client.postAlarmAction(std::move(alarmId), std::move(request));
}
