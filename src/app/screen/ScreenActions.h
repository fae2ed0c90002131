#pragma once

#include "shared/CurrentTaskSnapshot.h"

#include <QDateTime>
#include <QString>

class SettingsStore;
class AlarmCenter;

// The main screen's own actions: they run to the end at once, write settings directly and report
// only in the alarm center's status line. The verbs run the same code.
namespace ScreenActions {
// "Use automatic bundled sounds". The imported file stays in the sounds folder.
void resetAlarmSound(SettingsStore &settings, AlarmCenter &alarmCenter);

// The file picker's completion with a chosen file. On failure the settings stay as they were.
// Returns whether the sound was imported.
bool importAlarmSound(SettingsStore &settings, AlarmCenter &alarmCenter, const QString &path);

// The work block "Show current task in widget" writes, due 45 minutes after `tap`.
CurrentTaskSnapshot sampleSnapshot(const QDateTime &tap, const QDateTime &updatedAt);
// Writes the sample snapshot; returns whether it was stored.
bool showSampleInWidget(AlarmCenter &alarmCenter);

// "Reset server to " + the default host.
QString resetServerLabel();
void resetServer(SettingsStore &settings, AlarmCenter &alarmCenter);
}
