#include "platform/AlarmManager.h"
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
    sqlite3 *db = nullptr;
    explicit OtherConnection(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~OtherConnection() { sqlite3_close(db); }
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

QString storePath(const TestEnvironment &env) { return env.root() + QStringLiteral("/store/alarm-service.sqlite"); }
}

class ServiceStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anotherWritersTransactionDoesNotBlockOpeningOrReading()
    {
        TestEnvironment env;
        QVERIFY(env.serviceStore()->setAuthorization(StoreNotificationCenter::serviceName, 2));
        QCOMPARE(runVorlane({QStringLiteral("status")}, env.processEnvironment()).exitCode, 0); // the first launch
        OtherConnection writer(ServiceStore::defaultPath());
        QVERIFY(writer.exec("BEGIN IMMEDIATE"));
        QVERIFY(writer.exec("INSERT OR REPLACE INTO authorization(service, state) VALUES('alarms', 1)"));

        const auto reopened = ServiceStore::open(ServiceStore::defaultPath());
        QVERIFY2(reopened, reopened ? "" : qPrintable(reopened.error().description));
        QCOMPARE(*(*reopened)->authorization(StoreNotificationCenter::serviceName), std::optional<int>(2));
        QCOMPARE(*(*reopened)->authorization(StoreAlarmManager::serviceName), std::optional<int>());

        // A whole other process sees the stored permission, not a default.
        const VorlaneRun status = runVorlane({QStringLiteral("status")}, env.processEnvironment());
        QVERIFY2(status.out.contains("Notifications: authorized\n"), status.out.constData());
        QVERIFY(writer.exec("ROLLBACK"));
    }

    void anUnreadableStoreIsAFailureNotADefault_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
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
        bridge.setDefaultResponse(CannedResponse::json(200, "{\"ok\":true,\"deviceId\":\"d\"}"));
        UserDefaults::standard().set(QStringLiteral("serverURL"), bridge.url().toString());
        const QString why = env.breakServiceStore();
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QVERIFY2(run.out.startsWith(out), run.out.constData());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(why.toUtf8()) || run.err.contains(why.toUtf8()), run.err.constData());
        QCOMPARE(bridge.requestCount(), 0);
    }

    void storeErrorsSayWhy_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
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
            file.write(QByteArray(4096, 'g'));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes read-only files");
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
        QVERIFY(added && !*added);
        QCOMPARE(added->error().description, why);

        env.repairServiceStore();
        added = TestSupport::run(UNUserNotificationCenter::current().add(request));
        QVERIFY(added);
        QVERIFY2(*added, *added ? "" : qPrintable(added->error().description));
        const auto store = ServiceStore::shared();
        QVERIFY(store);
        QCOMPARE((*store)->notifications()->size(), 1);
    }
};

QTEST_GUILESS_MAIN(ServiceStoreTest)
#include "tst_servicestore.moc"
