/*
 * Reads and writes the one shared snapshot through the app-group suite; write() runs store() and
 * then announce(), so the widget is asked to reload only after the bytes are set and synchronised.
 */
#include "shared/SharedTaskStore.h"

#include "platform/UserDefaults.h"
#include "platform/WidgetCenter.h"

bool SharedTaskStore::canAccessAppGroup()
{
    return UserDefaults::suite(appGroupId) != nullptr;
}

CurrentTaskSnapshot SharedTaskStore::read()
{
    const auto suite = UserDefaults::suite(appGroupId);
    if (!suite)
        return CurrentTaskSnapshot::empty();
    const auto bytes = suite->data(snapshotKey);
    if (!bytes)
        return CurrentTaskSnapshot::empty();
    // Bytes that do not decode fall back to the empty snapshot, so read() has no failure case.
    return CurrentTaskSnapshot::decode(*bytes).value_or(CurrentTaskSnapshot::empty());
}

bool SharedTaskStore::write(const CurrentTaskSnapshot &snapshot)
{
    if (!store(snapshot))
        return false;
    announce();
    return true;
}

bool SharedTaskStore::store(const CurrentTaskSnapshot &snapshot)
{
    const auto suite = UserDefaults::suite(appGroupId);
    if (!suite)
        return false;
    const QByteArray bytes = snapshot.encode();
    // encode() returns empty when a date cannot be written, and storing that would leave nothing
    // decodable.
    if (bytes.isEmpty())
        return false;
    // A write that did not reach the disk is not reported as stored: the widget would never see it.
    if (!suite->set(snapshotKey, bytes))
        return false;
    suite->synchronize();
    return true;
}

void SharedTaskStore::announce()
{
    WidgetCenter::shared().reloadTimelines(widgetKind);
    WidgetCenter::shared().reloadAllTimelines();
}
