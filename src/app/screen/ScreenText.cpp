/*
 * Turns settings and alarm-center state into display text. The sound texts parse the stored raw
 * mode and treat unknown text as automatic, so a bad stored value still gets a label. serverHost
 * falls back to the default host for text it cannot use. statusRows gathers the label and value
 * pairs in the order the screen shows them.
 */
#include "screen/ScreenText.h"

#include "core/AlarmCenter.h"
#include "settings/AlarmSoundMode.h"
#include "settings/SettingsStore.h"
#include "shared/SharedTaskStore.h"

#include <QUrl>

QString ScreenText::serverHost(const QString &serverURL)
{
    // Parsed in QUrl's default tolerant mode, so only badly broken text is invalid here.
    const QUrl url(serverURL);
    if (!url.isValid())
        return SettingsStore::defaultServerHost();
    // Text such as "localhost:8080" parses with "localhost" as the scheme and no host, so it ends
    // up with the default host. FullyEncoded gives an international host in its ASCII form.
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? SettingsStore::defaultServerHost() : host;
}

QString ScreenText::soundSelectionLabel(const QString &mode, const QString &soundName)
{
    // Any raw text that is not an exact mode name, such as "Automatic", gets the automatic label.
    switch (alarmSoundModeFromRawValue(mode).value_or(AlarmSoundMode::automatic)) {
    case AlarmSoundMode::automatic: return QStringLiteral("Auto: normal + loud");
    case AlarmSoundMode::bundledNormal: return QStringLiteral("Bundled normal");
    case AlarmSoundMode::bundledLoud: return QStringLiteral("Bundled loud");
    case AlarmSoundMode::custom:
        // A custom mode with no imported name says so rather than showing an empty value.
        return soundName.isEmpty() ? QStringLiteral("Custom not imported yet") : soundName;
    }
    // Reached only for a value outside the enum's cases.
    return QStringLiteral("Auto: normal + loud");
}

QString ScreenText::soundModeNote(const QString &mode)
{
    switch (alarmSoundModeFromRawValue(mode).value_or(AlarmSoundMode::automatic)) {
    case AlarmSoundMode::automatic:
        return QStringLiteral("Normal alarms use normal sound. Loud/urgent alarms use loud sound.");
    case AlarmSoundMode::bundledNormal: return QStringLiteral("Use the bundled normal sound for every alarm.");
    case AlarmSoundMode::bundledLoud: return QStringLiteral("Use the bundled loud sound for every alarm.");
    case AlarmSoundMode::custom: return QStringLiteral("Use your imported sound for every alarm.");
    }
    // An out-of-range mode gets no note at all, unlike the label, which falls back.
    return {};
}

QString ScreenText::appGroupStatus()
{
    return SharedTaskStore::canAccessAppGroup() ? QStringLiteral("Available") : QStringLiteral("Unavailable");
}

QList<ScreenText::Row> ScreenText::statusRows(const SettingsStore &settings, const AlarmCenter &alarmCenter)
{
    return {
        {QStringLiteral("Server"), serverHost(settings.serverURL())},
        {QStringLiteral("Device ID"), settings.deviceId()},
        {QStringLiteral("Status"), settings.statusMessage()},
        {QStringLiteral("Notifications"), alarmCenter.isNotificationStatusRead() ? caseName(alarmCenter.notificationStatus())
                                                                                 : QStringLiteral("unknown")},
        {QStringLiteral("AlarmKit"), alarmCenter.alarmKitStatus()},
        {QStringLiteral("Selected"), soundSelectionLabel(settings.alarmSoundMode(), settings.alarmSoundName())},
        {QStringLiteral("App group"), appGroupStatus()},
    };
}
