#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace TestSupport {

// A stand-in desktop notification server (org.freedesktop.Notifications) on its own connection to
// the session bus: it records every Notify and, on the test's word, sends the answers a real
// server sends. invokeAction follows it with a "dismissed" close, as GNOME Shell does.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        qint64 shownAtMs = 0; // wall clock when it arrived
    };

    explicit FakeNotificationServer(QObject *parent = nullptr);
    ~FakeNotificationServer() override;

    bool start(); // false when another server holds the name
    // Every notice so far; other tests' services on the same bus may show theirs here too, so
    // tests look at their own by summary.
    QList<Notice> notices() const { return m_notices; }
    qsizetype count(const std::function<bool(const QString &summary)> &match) const;
    QList<uint> closedByClient() const { return m_closedByClient; }
    // Waits until a notice matching `match` has arrived; returns the first such notice.
    std::optional<Notice> waitFor(const std::function<bool(const Notice &)> &match, int timeoutMs = 15000);
    std::optional<Notice> waitForSummary(const QString &summary, int timeoutMs = 15000);

    void invokeAction(uint id, const QString &action, bool thenDismissed = true);
    void close(uint id, uint reason);

public slots:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    void emitSignal(const QString &name, const QVariantList &arguments);

    QDBusConnection m_bus;
    QList<Notice> m_notices;
    QList<uint> m_closedByClient;
    uint m_nextId = 1;
};

} // namespace TestSupport
