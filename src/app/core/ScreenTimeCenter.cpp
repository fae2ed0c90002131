/*
 * Turns the Family Controls authorisation held by the shared authorization center into text: a
 * capability word for device registration and a result line for the user.
 */
#include "core/ScreenTimeCenter.h"

#include "platform/AuthorizationCenter.h"

QCoro::Task<Result<QString>> ScreenTimeCenter::currentCapability()
{
    // The status is read without suspending, so the first answer returns before the coroutine ever
    // waits.
    const Result<FamilyControlsAuthorizationStatus> status = AuthorizationCenter::shared().readAuthorizationStatus();
    if (!status)
        co_return fail(status.error());
    co_return *status == FamilyControlsAuthorizationStatus::approved ? QStringLiteral("recent_summary")
                                                                     : QStringLiteral("none");
}

QCoro::Task<QString> ScreenTimeCenter::requestAuthorization()
{
    // A failed request comes back as the returned line, not as an error.
    const Result<void> granted = co_await AuthorizationCenter::shared().requestAuthorization(FamilyControlsMember::individual);
    if (!granted)
        co_return QStringLiteral("Screen Time authorization failed: ") + granted.error().description;
    co_return QStringLiteral("Screen Time authorized");
}
