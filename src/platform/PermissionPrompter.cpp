/*
 * Keeps the process-wide prompter and reads permission decisions from a service store. decideOnce
 * checks the store first and asks the current prompter, then stores the answer, only when no
 * decision is stored.
 */
#include "platform/PermissionPrompter.h"

#include "platform/ServiceStore.h"

namespace {
std::shared_ptr<PermissionPrompter> &currentSlot()
{
    static std::shared_ptr<PermissionPrompter> slot;
    return slot;
}
}

PermissionPrompter &PermissionPrompter::current()
{
    auto &slot = currentSlot();
    // Created on first use, so after setCurrent(nullptr) the next call falls back to a prompter
    // that cannot ask.
    if (!slot)
        slot = std::make_shared<NoPermissionPrompter>();
    return *slot;
}

void PermissionPrompter::setCurrent(std::shared_ptr<PermissionPrompter> prompter)
{
    currentSlot() = std::move(prompter);
}

QCoro::Task<std::optional<bool>> NoPermissionPrompter::ask(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> FixedPermissionPrompter::ask(QString, QString)
{
    co_return m_allow;
}

Result<PermissionDecision> storedDecision(const Result<std::shared_ptr<ServiceStore>> &store, const QString &service)
{
    if (!store)
        return fail(store.error());
    const auto stored = (*store)->authorization(service);
    if (!stored)
        return fail(stored.error());
    if (!*stored)
        return PermissionDecision::undecided;
    // The stored int is cast as it is, so 1 reads as denied and 2 as granted.
    return static_cast<PermissionDecision>(**stored);
}

QCoro::Task<Result<PermissionDecision>> decideOnce(ServiceStore &store, QString service, QString question)
{
    const auto stored = store.authorization(service);
    if (!stored)
        co_return fail(stored.error());
    // A stored 0 counts as no decision, so the user is asked again.
    if (*stored && **stored != int(PermissionDecision::undecided))
        co_return static_cast<PermissionDecision>(**stored);
    const std::optional<bool> answer = co_await PermissionPrompter::current().ask(service, std::move(question));
    // Nothing is written, so a later call will try asking again.
    if (!answer)
        co_return PermissionDecision::undecided;
    const PermissionDecision decision = *answer ? PermissionDecision::granted : PermissionDecision::denied;
    if (auto ok = store.setAuthorization(service, int(decision)); !ok)
        co_return fail(ok.error());
    co_return decision;
}
