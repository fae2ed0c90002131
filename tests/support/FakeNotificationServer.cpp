/*
 * Acts as a desktop notification server on the session bus for tests: it exports its scriptable
 * slots at the standard path under the standard service name on a private connection, and records
 * each Notify call as a Notice. The test constructs it, calls start, and only then triggers the
 * code under test; waitFor and waitForSummary spin the event loop so incoming calls get
 * dispatched. invokeAction, close and CloseNotification answer with the specification's signals,
 * sent from the same connection.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QUuid>
#include <QtTest/QTest>

namespace TestSupport {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}

// The UUID gives each instance a distinct connection name; without it, connectToBus with an
// existing name would hand back the connection that already uses that name.
FakeNotificationServer::FakeNotificationServer(QObject *parent)
    : QObject(parent)
    // A connection of its own, so that calls from the code under test in this process really
    // travel through the bus.
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::Id128)))
{
}

// The name is read before the teardown because disconnectFromBus needs it, and the service and
// object are released first so that the name becomes free for the next server.
FakeNotificationServer::~FakeNotificationServer()
{
    const QString name = m_bus.name();
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(name);
}

// Fails when the connection is down, when the object cannot be exported, or when the name already
// has an owner; DontQueueService keeps the call from waiting in line for the name.
bool FakeNotificationServer::start()
{
    if (!m_bus.isConnected() || !m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    const auto reply = m_bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

// A nonzero replacesId is returned unchanged, and otherwise the counter supplies a new id: two
// fresh notices get 1 and 2, and a later one replacing 1 returns 1 while still being recorded as a
// separate Notice.
uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &hints,
                                    int expireTimeout)
{
    const uint id = replacesId ? replacesId : m_nextId++;
    m_notices.append({id, appName, replacesId, summary, body, actions, hints, expireTimeout,
                      QDateTime::currentMSecsSinceEpoch()});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_closedByClient.append(id);
    // In the notification specification, reason 3 means the notification was closed by a
    // CloseNotification call.
    emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("persistence")};
}

// QtDBus sends the return value as the first out argument, followed by the three reference
// parameters in order.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Vorlane tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

// qWaitFor processes events between polls, which lets queued Notify calls arrive; the scan
// restarts from the oldest notice each time, and nullopt is returned on timeout.
std::optional<FakeNotificationServer::Notice>
FakeNotificationServer::waitFor(const std::function<bool(const Notice &)> &match, int timeoutMs)
{
    std::optional<Notice> found;
    QTest::qWaitFor([&] {
        for (const Notice &notice : std::as_const(m_notices)) {
            if (match(notice)) {
                found = notice;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

// Matches on the summary only and does not wait, so it counts just the notices that have arrived
// so far.
qsizetype FakeNotificationServer::count(const std::function<bool(const QString &)> &match) const
{
    return std::count_if(m_notices.cbegin(), m_notices.cend(), [&](const Notice &notice) { return match(notice.summary); });
}

std::optional<FakeNotificationServer::Notice> FakeNotificationServer::waitForSummary(const QString &summary, int timeoutMs)
{
    return waitFor([&](const Notice &notice) { return notice.summary == summary; }, timeoutMs);
}

void FakeNotificationServer::invokeAction(uint id, const QString &action, bool thenDismissed)
{
    emitSignal(QStringLiteral("ActionInvoked"), {id, action});
    if (thenDismissed)
        emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
}

void FakeNotificationServer::close(uint id, uint reason)
{
    emitSignal(QStringLiteral("NotificationClosed"), {id, reason});
}

// The signal takes kService as its interface name as well as the service string, and it is sent
// from this server's own connection, so clients see it coming from the name holder.
void FakeNotificationServer::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

} // namespace TestSupport
