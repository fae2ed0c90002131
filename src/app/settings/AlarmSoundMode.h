#pragma once

#include <QList>
#include <QString>
#include <optional>

// How the alarm sound is chosen. Settings keep the raw text; an unknown text stays as it is and is
// treated as `automatic` where a sound is chosen.
enum class AlarmSoundMode { automatic, bundledNormal, bundledLoud, custom };

inline const QList<AlarmSoundMode> &allAlarmSoundModes()
{
    static const QList<AlarmSoundMode> modes{AlarmSoundMode::automatic, AlarmSoundMode::bundledNormal,
                                             AlarmSoundMode::bundledLoud, AlarmSoundMode::custom};
    return modes;
}

inline QString rawValue(AlarmSoundMode mode)
{
    switch (mode) {
    case AlarmSoundMode::automatic: return QStringLiteral("automatic");
    case AlarmSoundMode::bundledNormal: return QStringLiteral("bundledNormal");
    case AlarmSoundMode::bundledLoud: return QStringLiteral("bundledLoud");
    case AlarmSoundMode::custom: return QStringLiteral("custom");
    }
    return QStringLiteral("automatic");
}

// Exact and case-sensitive: "Automatic" is no mode.
inline std::optional<AlarmSoundMode> alarmSoundModeFromRawValue(const QString &raw)
{
    for (AlarmSoundMode mode : allAlarmSoundModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}
