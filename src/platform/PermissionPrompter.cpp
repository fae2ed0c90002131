#include "platform/PermissionPrompter.h"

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
