#pragma once

#include "shared/CurrentTaskSnapshot.h"

// The one value the app and the widget share: the latest current-task snapshot, in the app-group
// suite. The app writes it whole and asks the widget to reload; the widget only reads.
namespace SharedTaskStore {
inline const QString appGroupId = QStringLiteral(VORLANE_APP_GROUP_ID);
inline const QString snapshotKey = QStringLiteral("currentTaskSnapshot");
inline const QString widgetKind = QStringLiteral("VorlaneCurrentTaskWidget");

bool canAccessAppGroup();
// The stored snapshot, or the empty one when there is none or it cannot be used. Never fails.
CurrentTaskSnapshot read();
// Stores the snapshot and asks for both reloads; false when nothing was stored.
bool write(const CurrentTaskSnapshot &snapshot);
// The two halves of write(), for a writer that stores on another thread: store() may run on any
// thread; announce() asks for the reloads and belongs to the main thread.
bool store(const CurrentTaskSnapshot &snapshot);
void announce();
}
