/*
 * Exercises the SQLite store that holds permission states, alarms and notifications, partly
 * through a second raw connection or a child process standing in for another process. One group of
 * tests checks that another writer's open transaction stops neither opening nor reading, and that
 * a file that cannot be opened yields a failure naming why. That failure is also tried again on
 * the next call rather than remembered. Unreadable permission states must fail on the read* calls
 * while the device-style calls answer notDetermined. Finally, changesSince must report each change
 * once against a revision and count removals, and a version-1 file must migrate with its rows
 * kept.
 */
#include "platform/AlarmManager.h"
#include "platform/AuthorizationCenter.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;

namespace {
// A second connection, as another process would hold it.
struct OtherConnection {
    // Holds one raw handle, which the destructor closes.
    sqlite3 *db = nullptr;
    explicit OtherConnection(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~OtherConnection() { sqlite3_close(db); }
    // Runs one or more semicolon-separated statements and discards any rows; it returns true only
    // on SQLITE_OK, so each statement the tests run goes through a QVERIFY.
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// The store file under the environment's root, used where a test builds or spoils the file itself.
QString storePath(const TestEnvironment &env) { return env.root() + QStringLiteral("/store/alarm-service.sqlite"); }
}

class ServiceStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anotherWritersTransactionDoesNotBlockOpeningOrReading()
    {
        TestEnvironment env;
        // State 2 is written for notifications before any process runs; the child process later
        // prints it as authorized.
        QVERIFY(env.serviceStore()->setAuthorization(StoreNotificationCenter::serviceName, 2));
        QCOMPARE(runVorlane({QStringLiteral("status")}, env.processEnvironment()).exitCode, 0); // the first launch
        OtherConnection writer(ServiceStore::defaultPath());
        // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK at the end,
        // so every open and read below happens while another writer holds it.
        QVERIFY(writer.exec("BEGIN IMMEDIATE"));
        // This insert stays uncommitted, so it must not be visible to the reopened store.
        QVERIFY(writer.exec("INSERT OR REPLACE INTO authorization(service, state) VALUES('alarms', 1)"));

        const auto reopened = ServiceStore::open(ServiceStore::defaultPath());
        QVERIFY2(reopened, reopened ? "" : qPrintable(reopened.error().description));
        // authorization returns a result holding an optional state; 2 is the value written before
        // the child ran.
        QCOMPARE(*(*reopened)->authorization(StoreNotificationCenter::serviceName), std::optional<int>(2));
        // An empty optional: the other connection's row is not committed, so no alarm state is
        // stored yet.
        QCOMPARE(*(*reopened)->authorization(StoreAlarmManager::serviceName), std::optional<int>());

        // A whole other process sees the stored permission, not a default.
        const VorlaneRun status = runVorlane({QStringLiteral("status")}, env.processEnvironment());
        QVERIFY2(status.out.contains("Notifications: authorized\n"), status.out.constData());
        // Rolling back drops the insert and releases the lock before the connection closes.
        QVERIFY(writer.exec("ROLLBACK"));
    }

    void anUnreadableStoreIsAFailureNotADefault_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        // Each row gives the output prefix the command prints before failing; for register, the
        // prefix already names the store.
        QTest::newRow("status") << QStringList{"status"} << QByteArray("Server: ");
        QTest::newRow("register") << QStringList{"register"} << QByteArray("Registration failed: The alarm service store could not be opened: ");
    }

    void anUnreadableStoreIsAFailureNotADefault()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        // The bridge would answer a registration with success, so any request that reached it
        // would show in the count checked last.
        bridge.setDefaultResponse(CannedResponse::json(200, "{\"ok\":true,\"deviceId\":\"d\"}"));
        UserDefaults::standard().set(QStringLiteral("serverURL"), bridge.url().toString());
        // breakServiceStore returns the reason text that the failure must carry.
        const QString why = env.breakServiceStore();
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QVERIFY2(run.out.startsWith(out), run.out.constData());
        QCOMPARE(run.exitCode, 1);
        // The reason may appear on either stream, so both are searched.
        QVERIFY2(run.out.contains(why.toUtf8()) || run.err.contains(why.toUtf8()), run.err.constData());
        // Zero requests: both commands stop at the store before contacting the bridge.
        QCOMPARE(bridge.requestCount(), 0);
    }

    void storeErrorsSayWhy_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        // Each row names how the file is spoiled and a phrase its error must contain.
        QTest::newRow("garbage") << "garbage" << "file is not a database";
        QTest::newRow("a folder") << "folder" << "is a folder, not a file";
        QTest::newRow("read-only") << "read-only" << "is read-only";
    }

    void storeErrorsSayWhy()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        TestEnvironment env;
        const QString path = storePath(env);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (setup == QLatin1String("garbage")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Non-database bytes at the store's path.
            file.write(QByteArray(4096, 'g'));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // Root ignores owner-only permissions, so the open would succeed and the row would
            // prove nothing.
            if (::geteuid() == 0)
                QSKIP("root writes read-only files");
            // A real store is created first, so the only fault left is the missing write
            // permission.
            QVERIFY(ServiceStore::open(path));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        }
        const auto opened = ServiceStore::open(path);
        QVERIFY(!opened);
        QVERIFY2(opened.error().description.startsWith(QLatin1String("The alarm service store could not be opened: ")),
                 qPrintable(opened.error().description));
        QVERIFY2(opened.error().description.contains(reason), qPrintable(opened.error().description));
        // Nothing is left beside the store that would keep it unusable once repaired.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
        // Once write permission is back, the same file opens, showing the failed attempt left it
        // usable.
        if (setup == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QVERIFY(ServiceStore::open(path));
        }
    }

    void aStoreThatCouldNotBeOpenedIsTriedAgain()
    {
        TestEnvironment env;
        const QString why = env.breakServiceStore();
        UNNotificationRequest request;
        request.identifier = QStringLiteral("job-1");
        auto added = TestSupport::run(UNUserNotificationCenter::current().add(request));
        // The first add fails with exactly the reason the environment reported.
        QVERIFY(added && !*added);
        QCOMPARE(added->error().description, why);

        env.repairServiceStore();
        // After the repair the same request succeeds, so the earlier failure to open was not kept
        // as the shared store's state.
        added = TestSupport::run(UNUserNotificationCenter::current().add(request));
        QVERIFY(added);
        QVERIFY2(*added, *added ? "" : qPrintable(added->error().description));
        const auto store = ServiceStore::shared();
        QVERIFY(store);
        // The shared store now exists and holds the one request added after the repair.
        QCOMPARE((*store)->notifications()->size(), 1);
    }

    void permissionStatesThatCannotBeReadAreFailures_data()
    {
        QTest::addColumn<bool>("opens");
        // The failure comes either from a store that cannot be opened or from a store that opens
        // but lacks the table.
        QTest::newRow("store cannot be opened") << false;
        QTest::newRow("state cannot be read") << true;
    }

    void permissionStatesThatCannotBeReadAreFailures()
    {
        QFETCH(bool, opens);
        TestEnvironment env;
        QString why;
        if (opens) {
            // A raw connection on the default path drops the table; the QVERIFY also proves the
            // table was there.
            OtherConnection other(ServiceStore::defaultPath());
            QVERIFY(other.exec("DROP TABLE authorization"));
            // The error must carry SQLite's own message for the missing table.
            why = QStringLiteral("no such table: authorization");
        } else {
            why = env.breakServiceStore();
        }
        const auto notifications = TestSupport::run(UNUserNotificationCenter::current().readNotificationSettings());
        QVERIFY(notifications && !*notifications);
        // The read* calls return results carrying the failure; the calls below return a plain
        // state instead.
        const auto alarms = AlarmManager::shared().readAuthorizationState();
        const auto screenTime = AuthorizationCenter::shared().readAuthorizationStatus();
        QVERIFY(!alarms && !screenTime);
        // All three failures, from three services, must name the same reason.
        for (const Failure &failure : {notifications->error(), alarms.error(), screenTime.error()})
            QVERIFY2(failure.description.contains(why), qPrintable(failure.description));
        // The phone's own calls keep answering as a phone does.
        const auto settings = TestSupport::run(UNUserNotificationCenter::current().getNotificationSettings());
        QVERIFY(settings);
        QCOMPARE(settings->authorizationStatus, UNAuthorizationStatus::notDetermined);
        QCOMPARE(AlarmManager::shared().authorizationState(), AlarmAuthorizationState::notDetermined);
        QCOMPARE(AuthorizationCenter::shared().authorizationStatus(), FamilyControlsAuthorizationStatus::notDetermined);
    }

    void changesSinceReadsOnlyWhatWasWrittenAfter()
    {
        TestEnvironment env;
        // Every item shares one fixed instant, so only ids tell the changes apart.
        ServiceStore &store = *env.serviceStore();
        const QDateTime at = QDateTime(QDate(2030, 6, 1), QTime(7, 0), Qt::UTC);
        const auto alarm = [&](const QString &id) {
            return ServiceStore::ScheduledAlarm{id, at, QJsonObject{{"title", id}}, at, id, {}, 0};
        };
        const auto notification = [&](const QString &id) {
            return ServiceStore::PendingNotification{id, QJsonObject{{"title", id}}, at, at, {}};
        };
        // This lambda lists alarms before notifications, so the expected lists follow that order.
        const auto ids = [](const ServiceStore::Changes &changes) {
            QStringList seen;
            for (const auto &a : changes.alarms)
                seen << QStringLiteral("a:") + a.id;
            for (const auto &n : changes.notifications)
                seen << QStringLiteral("n:") + n.identifier;
            return seen;
        };
        QVERIFY(store.putAlarm(alarm(QStringLiteral("one"))));
        QVERIFY(store.putNotification(notification(QStringLiteral("two"))));
        // -1 is below any revision, so every row so far counts as changed.
        const auto all = store.changesSince(-1);
        QVERIFY(all);
        QCOMPARE(ids(*all), (QStringList{"a:one", "n:two"}));
        // Their JSON comes as the stored text, decoded only when asked for.
        QVERIFY(all->alarms.first().configuration.isEmpty());
        QCOMPARE(all->alarms.first().configurationObject(), (QJsonObject{{"title", "one"}}));
        QCOMPARE(all->notifications.first().requestObject(), (QJsonObject{{"title", "two"}}));
        QCOMPARE(store.alarm(QStringLiteral("one"))->value().configurationObject(), (QJsonObject{{"title", "one"}}));

        // Scheduled again, moved to another state, added again: each is one change, seen once.
        QVERIFY(store.putAlarm(alarm(QStringLiteral("three"))));
        // Asking from the revision returned earlier yields only what was written since: the new
        // alarm.
        auto later = store.changesSince(all->revision);
        QCOMPARE(ids(*later), QStringList{"a:three"});
        // The state change is addressed by the slot read back from the store, and it counts as a
        // change to alarm one.
        QVERIFY(store.setAlarmState(store.alarm(QStringLiteral("one"))->value().slot, at, ServiceStore::ItemState::done));
        // Putting the same identifier again replaces the pending notification.
        QVERIFY(store.putNotification(notification(QStringLiteral("two"))));
        const auto last = store.changesSince(later->revision);
        // Each changed item appears once, though alarm one changed state and notification two was
        // replaced.
        QCOMPARE(ids(*last), (QStringList{"a:one", "n:two"}));
        QCOMPARE(last->alarms.first().state, ServiceStore::ItemState::done);
        QCOMPARE(last->removals, all->removals); // a replaced request is no removal
        // Nothing was written after the latest revision, so nothing comes back.
        QVERIFY(store.changesSince(last->revision)->alarms.isEmpty());

        // A removal leaves no row behind; the count tells a reader to read everything again.
        QVERIFY(store.removeAlarm(QStringLiteral("three")));
        QVERIFY(store.removeNotification(QStringLiteral("two")));
        const auto removed = store.changesSince(last->revision);
        // Two removals raise the count by two; the removed items are not listed because their rows
        // are gone.
        QCOMPARE(removed->removals, all->removals + 2);
        QVERIFY(ids(*removed).isEmpty());
    }

    void aStoreOfTheFirstVersionKeepsItsRowsAndReadsThemAsChanged()
    {
        TestEnvironment env;
        // A separate file keeps the version-1 layout apart from the environment's own store.
        const QString path = env.root() + QStringLiteral("/old.sqlite");
        {
            // The inner block closes this connection before the store opens the file.
            OtherConnection old(path);
            // A hand-built version-1 layout in WAL mode with user_version 1. It holds two alarms
            // inserted later-first: 'kept' fires at 1.9e12 ms and 'sooner' at 1.8e12 ms.
            QVERIFY(old.exec("PRAGMA journal_mode=WAL;"
                             "CREATE TABLE authorization (service TEXT PRIMARY KEY, state INTEGER NOT NULL);"
                             "CREATE TABLE notification_categories (position INTEGER PRIMARY KEY, definition TEXT NOT NULL);"
                             "CREATE TABLE service_alarms (slot INTEGER PRIMARY KEY, id TEXT NOT NULL, owner TEXT NOT NULL,"
                             " fire_at_ms INTEGER NOT NULL, configuration TEXT NOT NULL, scheduled_at_ms INTEGER NOT NULL,"
                             " state TEXT NOT NULL DEFAULT 'pending', UNIQUE(id, owner));"
                             "CREATE TABLE service_notifications (identifier TEXT PRIMARY KEY, request TEXT NOT NULL,"
                             " deliver_at_ms INTEGER NOT NULL, added_at_ms INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'pending');"
                             "CREATE INDEX service_alarms_by_time ON service_alarms(fire_at_ms);"
                             "CREATE INDEX service_notifications_by_time ON service_notifications(deliver_at_ms);"
                             "INSERT INTO service_alarms(id, owner, fire_at_ms, configuration, scheduled_at_ms)"
                             " VALUES('kept', 'kept', 1900000000000, '{}', 1);"
                             "INSERT INTO service_alarms(id, owner, fire_at_ms, configuration, scheduled_at_ms)"
                             " VALUES('sooner', 'sooner', 1800000000000, '{}', 2);"
                             "PRAGMA user_version=1;"));
        }
        const auto store = ServiceStore::open(path);
        QVERIFY2(store, store ? "" : qPrintable(store.error().description));
        const auto all = (*store)->changesSince(-1);
        QVERIFY(all);
        QStringList changed;
        for (const auto &alarm : all->alarms)
            changed << alarm.id;
        // Listed by fire time, 1.8e12 ms before 1.9e12 ms, not by insertion order, and both count
        // as changed after migration.
        QCOMPARE(changed, QStringList({"sooner", "kept"}));
        // A new alarm at 1.85e12 ms falls between the two old ones.
        QVERIFY((*store)->putAlarm({QStringLiteral("new"), QDateTime::fromMSecsSinceEpoch(1850000000000, Qt::UTC), {},
                                    QDateTime::currentDateTimeUtc(), QStringLiteral("new"), {}, 0}));
        // Only the new alarm counts as changed since the revision read after migration.
        QCOMPARE((*store)->changesSince(all->revision)->alarms.size(), 1);
        // Still soonest first, and opening it again finds nothing left to migrate.
        const auto reopened = ServiceStore::open(path);
        QVERIFY(reopened);
        const auto alarms = (*reopened)->alarms();
        QVERIFY(alarms);
        QStringList listed;
        for (const auto &alarm : *alarms)
            listed << alarm.id;
        // Since 1.8e12 < 1.85e12 < 1.9e12 ms, this is the order; the second open must neither
        // migrate again nor disturb it.
        QCOMPARE(listed, QStringList({"sooner", "new", "kept"}));
    }
};

QTEST_GUILESS_MAIN(ServiceStoreTest)
#include "tst_servicestore.moc"
