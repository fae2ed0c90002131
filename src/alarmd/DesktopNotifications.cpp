/*
 * Sends notices to the freedesktop notification server over D-Bus and passes its ActionInvoked and
 * NotificationClosed signals on as Qt signals. notify() strips NUL characters, calls Notify
 * asynchronously and records the reply's sender as the server. Only signals from that unique name
 * are passed on, so every answer that arrives before the first successful Notify is dropped. After
 * each successful Notify, later signals are taken only from the server that last showed a notice.
 */
#include "alarmd/DesktopNotifications.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QPointer>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Naming the service makes the bus deliver only what its current owner sends; fromServer()
    // also pins the owner that showed our notices, in case the name changed hands since.
    m_bus.connect(serviceName, kPath, serviceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(serviceName, kPath, serviceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint, QDBusMessage)));
}

namespace {
// D-Bus strings cannot hold NUL; one in a title would make the whole notice fail.
QString busSafe(QString text)
{
    // Every NUL is removed, so "A\0B" becomes "AB".
    return text.remove(QChar(0));
}
}

QCoro::Task<std::pair<std::optional<uint>, QString>> DesktopNotifications::notify(Notice notice)
{
    notice.summary = busSafe(notice.summary);
    notice.body = busSafe(notice.body);
    for (QString &action : notice.actions)
        action = busSafe(action);
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, kPath, serviceName, QStringLiteral("Notify"));
    // Notify's arguments in the order the spec gives them: application name, replaced id, icon
    // (empty here), summary, body, actions, hints and timeout.
    call << QStringLiteral("Vorlane") << notice.replacesId << QString() << notice.summary << notice.body
         << notice.actions << notice.hints << notice.expireTimeout;
    QPointer<DesktopNotifications> self(this);
    // The call waits at most 10 s; a timeout or error reply returns no id, with the bus's error
    // text.
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 10000);
    // The client may be destroyed while the call is out; its members must not be touched then.
    if (!self)
        co_return std::pair<std::optional<uint>, QString>{std::nullopt, QStringLiteral("shut down")};
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::pair<std::optional<uint>, QString>{std::nullopt, reply.errorMessage()};
    // Updated on every successful reply, so a restarted server under a new unique name is followed
    // from its first notice.
    m_server = reply.service();
    co_return std::pair<std::optional<uint>, QString>{reply.arguments().constFirst().toUInt(), QString()};
}

void DesktopNotifications::close(uint id)
{
    // The reply is not awaited or checked; closing an id the server no longer knows has no effect
    // here.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, kPath, serviceName,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call);
}

bool DesktopNotifications::fromServer(const QDBusMessage &message) const
{
    // An empty m_server means no notice has been shown yet, and every signal is dropped.
    return !m_server.isEmpty() && message.service() == m_server;
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action, const QDBusMessage &message)
{
    if (fromServer(message))
        emit actionInvoked(id, action);
}

void DesktopNotifications::onClosed(uint id, uint reason, const QDBusMessage &message)
{
    if (fromServer(message))
        emit closed(id, reason);
}
