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
}

void DBusWidgetCenter::reloadAllTimelines()
{
    emitSignal(QStringLiteral("ReloadAllTimelines"), {});
    // Signals are queued, not sent: a verb that exits right after writing the snapshot would take
    // its requests with it. One short call to the bus returns only after everything queued before
    // it has gone out, so the host hears the requests even from a process about to end.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                 QDBus::Block, 2000);
}
