#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The alarm and notification services' one store: authorisation states, registered notification
// categories, scheduled system alarms and pending notification requests. Every change is committed
// before the call returns, so a service process that rings them (or a later start) sees it. Several
// processes may open the store at once; SQLite's WAL mode and a busy timeout keep them apart.
class ServiceStore
{
public:
    // Where an alarm or notification stands. "done" ones are answered and kept only so that the
    // same alarm scheduled again does not ring a second time.
    enum class ItemState { pending, ringing, missed, done };
    static QString stateName(ItemState state);

    struct ScheduledAlarm {
        QString id;           // the alarm's 128-bit identifier, as upper-case UUID text
        QDateTime fireAt;     // UTC
        QJsonObject configuration;
        QDateTime scheduledAt;
        // Tells apart two alarms whose identifiers collide: the same identifier with the same
        // owner replaces, a different owner is kept beside it.
        QString owner;
        ItemState state = ItemState::pending;
        qint64 slot = 0;      // the row's own key, assigned by the store
        // changesSince() leaves the configuration as the stored text, for the service to decode
        // only the alarms it rings; `configuration` is then empty.
        QByteArray configurationText;
        QJsonObject configurationObject() const; // whichever of the two is held
    };
    struct PendingNotification {
        QString identifier;
        QJsonObject request;  // content and trigger as the app gave them
        QDateTime deliverAt;  // UTC, added time + trigger interval
        QDateTime addedAt;
        ItemState state = ItemState::pending;
        // As for alarms: changesSince() leaves the request as the stored text.
        QByteArray requestText;
        QJsonObject requestObject() const;
    };

    // Opens (and creates or migrates) the store at `path`; the default lives under XDG_DATA_HOME.
    static Result<std::shared_ptr<ServiceStore>> open(const QString &path = defaultPath());
    static QString defaultPath();
    // The process's one connection to the default store, opened on first use; the alarm,
    // notification and Screen Time services all go through it.
    static Result<std::shared_ptr<ServiceStore>> shared();
    static void setShared(std::shared_ptr<ServiceStore> store); // null: open the default again
    // The store a service was given, or else the shared one. A store that could not be opened is
    // tried again at the next call, so a moment when it was busy or missing does not last.
    static Result<std::shared_ptr<ServiceStore>> givenOrShared(const std::shared_ptr<ServiceStore> &given);
    ~ServiceStore();

    // Authorisation states by service name ("notifications", "alarms", "screenTime"); absent when
    // never decided.
    Result<std::optional<int>> authorization(const QString &service);
    Result<void> setAuthorization(const QString &service, std::optional<int> state);

    Result<void> replaceCategories(const QList<QJsonObject> &categories);
    Result<QList<QJsonObject>> categories();

    // Scheduling an identifier again for the same owner replaces the earlier alarm; its state is
    // kept when the time is unchanged (so an answered alarm is not rung again), else it is pending
    // again. Adding a notification identifier again replaces the request, pending again.
    // `encodedConfiguration` and `encodedRequest`, when given, are the configuration and the
    // request already encoded as compact JSON; the objects in the records are then not read.
    Result<void> putAlarm(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration = {});
    // The same, but only while the authorisation stored for `service` is `state`, looked at in the
    // same write: false, and nothing stored, when it is not.
    Result<bool> putAlarmIfAuthorized(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration,
                                      const QString &service, int state);
    Result<std::optional<ScheduledAlarm>> alarm(const QString &id); // the first one kept under `id`
    Result<QList<ScheduledAlarm>> alarms(); // soonest first
    Result<void> removeAlarm(const QString &id);
    // Moves an alarm to `state` unless it was scheduled anew (another time) meanwhile.
    Result<void> setAlarmState(qint64 slot, const QDateTime &fireAt, ItemState state);

    Result<void> putNotification(const PendingNotification &request, const QByteArray &encodedRequest = {});
    Result<std::optional<PendingNotification>> notification(const QString &identifier);
    Result<QList<PendingNotification>> notifications(); // soonest first
    Result<void> removeNotification(const QString &identifier);
    // Moves a request to `state` unless it was added anew meanwhile.
    Result<void> setNotificationState(const QString &identifier, const QDateTime &addedAt, ItemState state);

    // What was written since `revision` (every item for -1), the revision that read reached and
    // how many items were ever removed, all as of one moment. A reader that keeps the items in
    // memory catches up on changes alone, and reads everything again when the removals moved.
    // Configurations and requests come as their stored text (see `configurationText`).
    struct Changes {
        QList<ScheduledAlarm> alarms;            // soonest first
        QList<PendingNotification> notifications; // soonest first
        qint64 revision = 0;
        qint64 removals = 0;
    };
    Result<Changes> changesSince(qint64 revision);

    QString path() const { return m_path; }
    static inline const QString failureDomain = QStringLiteral("ServiceStore");

private:
    ServiceStore(sqlite3 *db, QString path);
    Result<void> prepare(); // WAL mode and the current schema, writing only when they are missing
    Result<void> exec(const char *sql);
    Result<void> execReason(const char *sql); // the failure carries SQLite's reason alone
    Result<qint64> queryInteger(const char *sql);
    Result<QString> queryText(const char *sql);
    Failure lastFailure(const QString &what) const;
    struct AuthorizationNeeded {
        QString service;
        int state;
    };
    Result<bool> writeAlarm(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration,
                            const AuthorizationNeeded *needed);

    sqlite3 *m_db;
    QString m_path;
    std::mutex m_mutex;
    // Prepared once per connection and reused: parsing costs more than most of the queries.
    QHash<QByteArray, sqlite3_stmt *> m_statements;
};

// Made of Qt's implicitly shared values only: a list moves them as plain memory when it grows.
Q_DECLARE_TYPEINFO(ServiceStore::ScheduledAlarm, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ServiceStore::PendingNotification, Q_RELOCATABLE_TYPE);
