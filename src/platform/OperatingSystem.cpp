/*
 * Reports the platform's feature level and the app's short version. Each comes from a test
 * override when one is set, otherwise from 26.1 or from the version compiled in.
 */
#include "platform/OperatingSystem.h"

namespace {
std::optional<OSVersion> versionOverride;
// Two layers: an empty outer value means no override, while an override holding nullopt makes
// shortVersion() report no version at all.
std::optional<std::optional<QString>> shortVersionOverride;
}

OSVersion OperatingSystem::version()
{
    return versionOverride.value_or(OSVersion{26, 1});
}

bool OperatingSystem::isAtLeast(int major, int minor)
{
    return version() >= OSVersion{major, minor};
}

void OperatingSystem::setVersionOverride(std::optional<OSVersion> version)
{
    versionOverride = version;
}

std::optional<QString> Bundle::shortVersion()
{
    if (shortVersionOverride)
        return *shortVersionOverride;
    const QString built = QStringLiteral(VORLANE_VERSION);
    // A build with an empty project version reports none rather than an empty string.
    if (built.isEmpty())
        return std::nullopt;
    return built;
}

void Bundle::setShortVersionOverride(std::optional<std::optional<QString>> version)
{
    shortVersionOverride = version;
}
