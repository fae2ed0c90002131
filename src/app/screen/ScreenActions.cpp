/*
 * Carries out the screen's immediate actions. Each one writes settings, or the task store it
 * shares with the widget, and reports the outcome through the alarm center's last message. The
 * sound import changes settings only after SoundLibrary succeeds. The widget sample writes a fixed
 * snapshot.
 */
#include "screen/ScreenActions.h"

#include "core/AlarmCenter.h"
#include "delivery/SoundLibrary.h"
#include "settings/AlarmSoundMode.h"
#include "settings/SettingsStore.h"
#include "platform/Clock.h"
#include "shared/SharedTaskStore.h"

void ScreenActions::resetAlarmSound(SettingsStore &settings, AlarmCenter &alarmCenter)
{
    // The mode goes to automatic before the name is cleared. If the name were cleared first, a
    // "custom" mode would briefly show "Custom not imported yet".
    settings.setAlarmSoundMode(rawValue(AlarmSoundMode::automatic));
    settings.setAlarmSoundName(QString());
    alarmCenter.setLastMessage(QStringLiteral("Alarm sound reset to automatic bundled sounds"));
}

bool ScreenActions::importAlarmSound(SettingsStore &settings, AlarmCenter &alarmCenter, const QString &path)
{
    const Result<QString> imported = SoundLibrary::importAlarmSound(path);
    if (!imported) {
        // The settings are left untouched on this path; only the message changes.
        alarmCenter.setLastMessage(QStringLiteral("Sound import failed: ") + imported.error().description);
        return false;
    }
    // The name first, then the mode, so the "Selected" row never shows "custom" with the old name.
    settings.setAlarmSoundName(*imported);
    settings.setAlarmSoundMode(rawValue(AlarmSoundMode::custom));
    // The message reads the name back from the settings instead of repeating the imported value.
    alarmCenter.setLastMessage(QStringLiteral("Selected alarm sound: ") + settings.alarmSoundName());
    return true;
}

CurrentTaskSnapshot ScreenActions::sampleSnapshot(const QDateTime &tap, const QDateTime &updatedAt)
{
    // Due 2700 seconds, that is 45 minutes, after the tap: a tap at 10:00 gives 10:45. updatedAt
    // is passed separately, so tests can fix both times.
    return CurrentTaskSnapshot{
        QStringLiteral("Start one real work block"),
        QStringLiteral("Enough setup. Put one task on the board."),
        QStringLiteral("working"),
        updatedAt,
        tap.addSecs(2700),
    };
}

bool ScreenActions::showSampleInWidget(AlarmCenter &alarmCenter)
{
    const QDateTime tap = Clock::now();
    // The clock is read twice, so updatedAt may fall slightly after the tap.
    const bool stored = SharedTaskStore::write(sampleSnapshot(tap, Clock::now()));
    alarmCenter.setLastMessage(stored ? QStringLiteral("Widget updated. If it stays stale, remove and re-add the widget once.")
                                      : QStringLiteral("Widget update failed: app-group storage unavailable in this install."));
    return stored;
}

QString ScreenActions::resetServerLabel()
{
    // Only the host is shown, not the whole default URL.
    return QStringLiteral("Reset server to ") + SettingsStore::defaultServerHost();
}

void ScreenActions::resetServer(SettingsStore &settings, AlarmCenter &alarmCenter)
{
    settings.setServerURL(SettingsStore::defaultServerURL());
    alarmCenter.setLastMessage(QStringLiteral("Bridge server reset to ") + SettingsStore::defaultServerHost());
}
