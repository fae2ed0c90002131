#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QDBusMessage;

// A client of the desktop's notification server (org.freedesktop.Notifications). Answers are
// taken only from the server that showed our notifications: a signal from any other sender on
// the bus is ignored, so no other program can answer an alarm in the user's name.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    struct Notice {
        QString summary;
        QString body;
        QStringList actions; // identifier, label, identifier, label, ...
        QVariantMap hints;
        int expireTimeout = -1; // ms; 0 never expires, -1 the server's choice
        uint replacesId = 0;
    };

    explicit DesktopNotifications(QDBusConnection bus, QObject *parent = nullptr);

    // The server's id for the shown notice, or the server's error text.
    QCoro::Task<std::pair<std::optional<uint>, QString>> notify(Notice notice);
    void close(uint id);

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");

signals:
    void actionInvoked(uint id, const QString &action);
    void closed(uint id, uint reason);

private slots:
    void onActionInvoked(uint id, const QString &action, const QDBusMessage &message);
    void onClosed(uint id, uint reason, const QDBusMessage &message);

private:
    bool fromServer(const QDBusMessage &message) const;

    QDBusConnection m_bus;
    QString m_server; // the unique name that answered our last Notify
};
