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
}
