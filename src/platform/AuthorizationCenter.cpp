#include "platform/AuthorizationCenter.h"

#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"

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
    return Failure::make(AuthorizationCenter::failureDomain, code, QString());
}
}

AuthorizationCenter &AuthorizationCenter::shared()
{
    auto &slot = sharedSlot();
    if (!slot) {
        auto store = ServiceStore::shared();
        slot = std::make_shared<StoreAuthorizationCenter>(store ? *store : nullptr);
    }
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
    if (!m_store)
        return FamilyControlsAuthorizationStatus::notDetermined;
    const auto stored = m_store->authorization(serviceName);
    if (!stored || !*stored)
        return FamilyControlsAuthorizationStatus::notDetermined;
    return static_cast<FamilyControlsAuthorizationStatus>(**stored);
}

QCoro::Task<Result<void>> StoreAuthorizationCenter::requestAuthorization(FamilyControlsMember)
{
    if (!m_store)
        co_return fail(failure(storeUnavailable));
    const auto stored = m_store->authorization(serviceName);
    if (!stored)
        co_return fail(stored.error());
    if (*stored && **stored != int(FamilyControlsAuthorizationStatus::notDetermined)) {
        // Decided before: answered again without asking, as the phone does.
        if (**stored == int(FamilyControlsAuthorizationStatus::approved))
            co_return Result<void>{};
        co_return fail(failure(declined));
    }
    const std::optional<bool> answer = co_await PermissionPrompter::current().ask(
        serviceName, QStringLiteral("Allow Vorlane to access Screen Time on this device?"));
    if (!answer)
        co_return fail(failure(nobodyToAsk)); // still undecided
    const auto status = *answer ? FamilyControlsAuthorizationStatus::approved : FamilyControlsAuthorizationStatus::denied;
    if (auto ok = m_store->setAuthorization(serviceName, int(status)); !ok)
        co_return fail(ok.error());
    if (!*answer)
        co_return fail(failure(declined));
    co_return Result<void>{};
}
