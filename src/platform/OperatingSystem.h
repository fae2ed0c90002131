#pragma once

#include <QString>
#include <optional>

// The feature level of the platform layer. The Linux layer offers everything, so it reports 26.1;
// tests set other versions to reach each gate.
struct OSVersion {
    int major = 0;
    int minor = 0;
    friend auto operator<=>(const OSVersion &, const OSVersion &) = default;
};

namespace OperatingSystem {
OSVersion version();
bool isAtLeast(int major, int minor);
void setVersionOverride(std::optional<OSVersion> version);
}

// The app's bundle information.
namespace Bundle {
// The short version string ("CFBundleShortVersionString"): the project version from the build.
std::optional<QString> shortVersion();
void setShortVersionOverride(std::optional<std::optional<QString>> version); // nullopt restores the build's
}
