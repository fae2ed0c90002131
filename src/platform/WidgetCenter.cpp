/*
 * Sends widget reload requests as session-bus signals through a process-wide center, a
 * DBusWidgetCenter created on first use. flush waits until the queued signals have left the
 * process.
 */
#include "platform/WidgetCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
std::shared_ptr<WidgetCenter> &sharedSlot()
{
    static std::shared_ptr<WidgetCenter> slot;
    return slot;
}

void emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus the signal is dropped without an error.
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createSignal(WidgetCenter::objectPath, WidgetCenter::interfaceName, name);
    message.setArguments(arguments);
    bus.send(message);
}
}

WidgetCenter &WidgetCenter::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DBusWidgetCenter>();
    return *slot;
}

void WidgetCenter::setShared(std::shared_ptr<WidgetCenter> center)
{
    sharedSlot() = std::move(center);
}

void DBusWidgetCenter::reloadTimelines(const QString &kind)
{
    emitSignal(QStringLiteral("ReloadTimelines"), {kind});
    // Marked even when no bus was connected; flush then only clears the mark.
    m_unflushed = true;
}

void DBusWidgetCenter::reloadAllTimelines()
{
    emitSignal(QStringLiteral("ReloadAllTimelines"), {});
    m_unflushed = true;
}

void DBusWidgetCenter::flush()
{
    if (!m_unflushed)
        return;
    // Cleared before the ping, so a failed or timed-out ping is not retried by the next flush
    // unless a new request comes first.
    m_unflushed = false;
    // Signals are queued, not sent. One short call to the bus returns only after everything
    // queued before it has gone out.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                 QDBus::Block, 2000);
}
