#include "core/ScreenTimeCenter.h"

#include "platform/AuthorizationCenter.h"

QCoro::Task<QString> ScreenTimeCenter::currentCapability()
{
    const bool approved = AuthorizationCenter::shared().authorizationStatus() == FamilyControlsAuthorizationStatus::approved;
    co_return approved ? QStringLiteral("recent_summary") : QStringLiteral("none");
}

QCoro::Task<QString> ScreenTimeCenter::requestAuthorization()
{
    const Result<void> granted = co_await AuthorizationCenter::shared().requestAuthorization(FamilyControlsMember::individual);
    if (!granted)
        co_return QStringLiteral("Screen Time authorization failed: ") + granted.error().description;
    co_return QStringLiteral("Screen Time authorized");
}
