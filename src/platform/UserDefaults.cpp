/*
 * Keeps the process-wide standard store and the factory for app-group suites, both replaceable at
 * start-up. It also gives storeIfAbsent a default built only on the virtual string lookup and set.
 */
#include "platform/UserDefaults.h"

#include "platform/FileUserDefaults.h"
#include "platform/Paths.h"

namespace {
std::shared_ptr<UserDefaults> &standardSlot()
{
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}
UserDefaults::SuiteFactory suiteFactory = &FileUserDefaults::openSuite;
}

UserDefaults &UserDefaults::standard()
{
    auto &slot = standardSlot();
    // Created on first use when none was set; setStandard(nullptr) makes the next call create it
    // again.
    if (!slot)
        slot = std::make_shared<FileUserDefaults>(Paths::appConfigDir() + QStringLiteral("/settings.json"));
    return *slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    standardSlot() = std::move(defaults);
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const QString &suiteName)
{
    return suiteFactory(suiteName);
}

void UserDefaults::setSuiteFactory(SuiteFactory factory)
{
    // A null factory restores the file-backed one.
    suiteFactory = factory ? factory : &FileUserDefaults::openSuite;
}

std::optional<QString> UserDefaults::storeIfAbsent(const QString &key, const QString &value)
{
    // A value of another type reads as absent here, so set then replaces it.
    if (const auto stored = string(key))
        return stored;
    if (!set(key, value))
        return std::nullopt;
    return value;
}
