#pragma once

#include <QList>
#include <QString>
#include <utility>

class SettingsStore;
class AlarmCenter;

// Texts the main screen derives from the settings and the alarm center, shared with `vorlane status`.
namespace ScreenText {
// The bridge host the client will talk to: the URL's host only, or the default host when the text
// does not parse or has no host.
QString serverHost(const QString &serverURL);
QString soundSelectionLabel(const QString &mode, const QString &soundName);
QString soundModeNote(const QString &mode);

// Whether the storage shared with the widget can be opened; asked afresh every time.
QString appGroupStatus();

using Row = std::pair<QString, QString>;
// The label/value rows in the screen's order.
QList<Row> statusRows(const SettingsStore &settings, const AlarmCenter &alarmCenter);
}
