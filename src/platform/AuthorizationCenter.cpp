/*
 * Keeps the Screen Time consent in the service store and answers status queries and requests from
 * it. shared() hands out one process-wide center, creating a store-backed one on first use unless
 * setShared installed another. A request resolves the store, asks once through the permission
 * prompter, and maps the decision onto success or one of the center's failures.
 */
#include "platform/AuthorizationCenter.h"

#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"

// Each status maps to its case spelling; a value outside the three cases falls through to
// notDetermined.
QString caseName(FamilyControlsAuthorizationStatus status)
{
    switch (status) {
    case FamilyControlsAuthorizationStatus::notDetermined: return QStringLiteral("notDetermined");
    case FamilyControlsAuthorizationStatus::denied: return QStringLiteral("denied");
    case FamilyControlsAuthorizationStatus::approved: return QStringLiteral("approved");
    }
    return QStringLiteral("notDetermined");
}

namespace {
// As a function-local static, the slot exists from its first use, and shared and setShared reach
// the same pointer.
std::shared_ptr<AuthorizationCenter> &sharedSlot()
{
    static std::shared_ptr<AuthorizationCenter> slot;
    return slot;
}

Failure failure(AuthorizationCenter::FailureCode code)
{
    switch (code) {
    case AuthorizationCenter::storeUnavailable:
        return Failure::make(AuthorizationCenter::failureDomain, code,
                             QStringLiteral("The Screen Time service's store could not be opened."));
    case AuthorizationCenter::declined:
        return Failure::make(AuthorizationCenter::failureDomain, code,
                             QStringLiteral("Screen Time access was not allowed."));
    case AuthorizationCenter::nobodyToAsk:
        return Failure::make(AuthorizationCenter::failureDomain, code,
                             QStringLiteral("Nobody could be asked to allow Screen Time access."));
    }
    // This is reached only for a code outside the enum: the same domain, with no description.
    return Failure::make(AuthorizationCenter::failureDomain, code, QString());
}
}

AuthorizationCenter &AuthorizationCenter::shared()
{
    auto &slot = sharedSlot();
    // The slot is empty on first use or after setShared(nullptr); a center on the process's shared
    // store is created then.
    if (!slot)
        slot = std::make_shared<StoreAuthorizationCenter>(nullptr);
    return *slot;
}

void AuthorizationCenter::setShared(std::shared_ptr<AuthorizationCenter> center)
{
    sharedSlot() = std::move(center);
}

StoreAuthorizationCenter::StoreAuthorizationCenter(std::shared_ptr<ServiceStore> store)
    : m_store(std::move(store))
{
}

FamilyControlsAuthorizationStatus StoreAuthorizationCenter::authorizationStatus()
{
    // An unreadable state becomes notDetermined, as the base class promises.
    return readAuthorizationStatus().value_or(FamilyControlsAuthorizationStatus::notDetermined);
}

Result<FamilyControlsAuthorizationStatus> StoreAuthorizationCenter::readAuthorizationStatus()
{
    return storedState<FamilyControlsAuthorizationStatus>(ServiceStore::givenOrShared(m_store), serviceName);
}

QCoro::Task<Result<void>> StoreAuthorizationCenter::requestAuthorization(FamilyControlsMember)
{
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        co_return fail(store.error());
    // The member argument is not consulted, and a failure from the store or the prompt is passed
    // on unchanged.
    const Result<PermissionDecision> decision = co_await decideOnce(
        **store, serviceName, QStringLiteral("Allow Vorlane to access Screen Time on this device?"));
    if (!decision)
        co_return fail(decision.error());
    switch (*decision) {
    case PermissionDecision::granted: co_return Result<void>{};
    case PermissionDecision::denied: co_return fail(failure(declined));
    case PermissionDecision::undecided: break;
    }
    co_return fail(failure(nobodyToAsk)); // still undecided
}
