/*
 * Tests AlarmCenter::registerDevice against a LoopbackHttpServer that answers each path with a
 * canned response. It covers what request is sent, how the answer sets the status line and the
 * registered flag, and when nothing is sent. Each test gives SettingsStore a MemoryCredentialStore
 * and points its server URL at the loopback server, then configures the center before registering,
 * since an unconfigured center does nothing. Permission states decide the capabilities described
 * in the request, but only as the center last read them. An unreadable store stops registration
 * before any request and is reported as the permission problem until a later registration reads it
 * again.
 */
#include "core/AlarmCenter.h"
#include "settings/SettingsStore.h"
#include "platform/OperatingSystem.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/RecordingPrompter.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;

namespace {
constexpr auto kRegisterPath = "/devices/register";
// The answer carries a deviceId of its own, different from the device's, so tests can tell which
// id is shown and which is kept.
const QByteArray kAccepted = R"({"ok":true,"deviceId":"bridge-side-id"})";
}

class RegistrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theAnswerDecidesLineAndFlag_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("registeredBefore");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("registeredAfter");
        // The line is the answer's message whenever one is present, even an empty one, and
        // otherwise "Registered as" with the bridge's id, whatever ok says. ok alone sets the
        // flag.
        QTest::newRow("ok without message") << 200 << QByteArray(R"({"ok":true,"deviceId":"bridge-7"})") << false
                                            << "Registered as bridge-7" << true;
        QTest::newRow("refused with message")
            << 200 << QByteArray(R"({"ok":false,"deviceId":"bridge-7","message":"Device limit reached"})") << true
            << "Device limit reached" << false;
        QTest::newRow("refused without message") << 200 << QByteArray(R"({"ok":false,"deviceId":"bridge-7"})") << true
                                                 << "Registered as bridge-7" << false;
        QTest::newRow("empty message") << 200 << QByteArray(R"({"ok":true,"deviceId":"bridge-7","message":""})")
                                       << false << "" << true;
        // With status 500 the body is not used even though it says ok: the line is a failure line
        // and the flag stays as it was.
        QTest::newRow("server error keeps the flag")
            << 500 << kAccepted << true << "Registration failed: The Vorlane server returned an invalid response." << true;
    }

    void theAnswerDecidesLineAndFlag()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, registeredBefore);
        QFETCH(QString, line);
        QFETCH(bool, registeredAfter);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse(kRegisterPath, CannedResponse::json(status, body));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        settings.setServerURL(bridge.url().toString());
        // In every row except the server error, the flag starts opposite to its expected end
        // value, so a flag that is never written fails the check.
        settings.setRegistered(registeredBefore);
        const QString deviceId = settings.deviceId();
        AlarmCenter center;
        RUN_TASK(center.configure(&settings));

        RUN_TASK(center.registerDevice());
        QCOMPARE(bridge.requestCount(), 1);
        QCOMPARE(settings.statusMessage(), line);
        QCOMPARE(center.lastMessage(), line);
        QCOMPARE(settings.registered(), registeredAfter);
        // The bridge's id is only shown; the device keeps its own.
        QCOMPARE(settings.deviceId(), deviceId);
        // The flag is read back after the defaults are reopened, so it must have been written to
        // them.
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().boolValue(SettingsStore::registeredKey), registeredAfter);
    }

    void theRequestDescribesThisDevice_data()
    {
        QTest::addColumn<std::optional<QString>>("shortVersion");
        QTest::addColumn<int>("notificationState"); // -1: never decided
        QTest::addColumn<int>("screenTimeState");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("notificationCapability");
        QTest::addColumn<QString>("usageCapability");
        using V = std::optional<QString>;
        // Notification states 2, 3 and 4 give "notification" and others "none"; a Screen Time
        // state of 2 gives "recent_summary"; a missing short version is sent as "0.1.0".
        QTest::newRow("nothing decided") << V(QStringLiteral("2.3.4")) << -1 << -1 << "2.3.4" << "none" << "none";
        QTest::newRow("no version, both denied") << V() << 1 << 1 << "0.1.0" << "none" << "none";
        QTest::newRow("both allowed") << V(QStringLiteral("2.3.4")) << 2 << 2 << "2.3.4" << "notification"
                                      << "recent_summary";
        QTest::newRow("provisional") << V(QStringLiteral("2.3.4")) << 3 << -1 << "2.3.4" << "notification" << "none";
        QTest::newRow("ephemeral") << V(QStringLiteral("2.3.4")) << 4 << -1 << "2.3.4" << "notification" << "none";
    }

    void theRequestDescribesThisDevice()
    {
        QFETCH(std::optional<QString>, shortVersion);
        QFETCH(int, notificationState);
        QFETCH(int, screenTimeState);
        QFETCH(QString, appVersion);
        QFETCH(QString, notificationCapability);
        QFETCH(QString, usageCapability);
        TestEnvironment env;
        // The outer optional turns the override on; the inner one is the short version, empty to
        // test a bundle that has none.
        Bundle::setShortVersionOverride(std::optional<std::optional<QString>>(std::in_place, shortVersion));
        if (notificationState >= 0)
            QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("notifications"), notificationState));
        if (screenTimeState >= 0)
            QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("screenTime"), screenTimeState));
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse(kRegisterPath, CannedResponse::json(200, kAccepted));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        // The URL is padded with spaces and a newline, so a request that still reaches the server
        // shows the URL is trimmed before use.
        settings.setServerURL(QStringLiteral("  ") + bridge.url().toString() + QStringLiteral("\n"));
        AlarmCenter center;
        RUN_TASK(center.configure(&settings));

        RUN_TASK(center.registerDevice());
        QCOMPARE(bridge.requestCount(), 1);
        const auto request = bridge.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray(kRegisterPath));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        // The body holds exactly these five keys: the device's own id, "ios" as platform in every
        // row, and the capabilities derived from the stored states.
        const QJsonObject expected{{"deviceId", settings.deviceId()},
                                   {"platform", "ios"},
                                   {"appVersion", appVersion},
                                   {"notificationCapability", notificationCapability},
                                   {"usageCapability", usageCapability}};
        QCOMPARE(sent, expected);
    }

    // Shows that a state stored after configure is not sent until a refresh reads it.
    void theNotificationCapabilityIsTheStatusLastRead()
    {
        // Registration does not re-read the permission: what the screen shows is what is sent.
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse(kRegisterPath, CannedResponse::json(200, kAccepted));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        settings.setServerURL(bridge.url().toString());
        AlarmCenter center;
        RUN_TASK(center.configure(&settings));
        QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("notifications"), 2));

        RUN_TASK(center.registerDevice());
        RUN_TASK(center.refreshAuthorizationStatus());
        RUN_TASK(center.registerDevice());
        QCOMPARE(bridge.requestCount(), 2);
        const auto capability = [&](int i) {
            return QJsonDocument::fromJson(bridge.requests().at(i).body).object().value("notificationCapability").toString();
        };
        // The first request carries the "none" read by configure; only after the refresh does
        // "notification" go out.
        QCOMPARE(capability(0), QStringLiteral("none"));
        QCOMPARE(capability(1), QStringLiteral("notification"));
    }

    void unreadablePermissionStatesAreAProblemNotAnAnswer_data()
    {
        QTest::addColumn<bool>("brokenAtStartUp");
        QTest::newRow("at start-up") << true;
        QTest::newRow("since start-up") << false; // only the Screen Time state is read again
    }

    // Checks that a store broken at start-up or later turns registration into a failure with the
    // store's reason, and that a later registration reads the states again once the store is
    // repaired.
    void unreadablePermissionStatesAreAProblemNotAnAnswer()
    {
        QFETCH(bool, brokenAtStartUp);
        TestEnvironment env;
        // Version 26.0 makes the alarm status depend on the store, so a store broken at start-up
        // leaves it "unknown".
        OperatingSystem::setVersionOverride(OSVersion{26, 0});
        QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("notifications"), 2));
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse(kRegisterPath, CannedResponse::json(200, kAccepted));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        settings.setServerURL(bridge.url().toString());
        AlarmCenter center;
        QSignalSpy problems(&center, &AlarmCenter::permissionProblemChanged);
        QString why;
        if (brokenAtStartUp)
            why = env.breakServiceStore();
        RUN_TASK(center.configure(&settings));
        // A store broken at start-up leaves the notification status unread; one broken later keeps
        // what configure read.
        QCOMPARE(center.isNotificationStatusRead(), !brokenAtStartUp);
        QCOMPARE(center.alarmKitStatus(), brokenAtStartUp ? QStringLiteral("unknown") : QStringLiteral("notDetermined"));
        if (!brokenAtStartUp) {
            QCOMPARE(center.permissionProblem(), QString());
            why = env.breakServiceStore();
        }

        RUN_TASK(center.registerDevice());
        // Nothing reaches the bridge while a permission state cannot be read; the failure line
        // carries the store's reason and is copied into the settings.
        QCOMPARE(bridge.requestCount(), 0);
        QCOMPARE(center.permissionProblem(), why);
        QCOMPARE(center.lastMessage(), QStringLiteral("Registration failed: ") + why);
        QCOMPARE(settings.statusMessage(), center.lastMessage());
        // One change either way: set by configure when broken at start-up, by registration
        // otherwise, and unchanged by the other step.
        QCOMPARE(problems.count(), 1);

        // Readable again, with a decision made meanwhile: the next registration reads it.
        env.repairServiceStore();
        // A shared store handle is taken after the repair to write the decisions made meanwhile.
        const auto store = ServiceStore::shared();
        QVERIFY(store);
        QVERIFY((*store)->setAuthorization(QStringLiteral("notifications"), 2));
        QVERIFY((*store)->setAuthorization(QStringLiteral("screenTime"), 2));
        RUN_TASK(center.registerDevice());
        QCOMPARE(center.permissionProblem(), QString());
        // Clearing the problem is the second change counted.
        QCOMPARE(problems.count(), 2);
        QVERIFY(center.isNotificationStatusRead());
        // The first registration that works is the only request ever sent.
        QCOMPARE(bridge.requestCount(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(bridge.requests().constFirst().body).object();
        QCOMPARE(sent.value("notificationCapability").toString(), QStringLiteral("notification"));
        QCOMPARE(sent.value("usageCapability").toString(), QStringLiteral("recent_summary"));
        // The line names the id from kAccepted, not the device's own.
        QCOMPARE(center.lastMessage(), QStringLiteral("Registered as bridge-side-id"));
    }

    void withoutAServerURLNothingIsSent_data()
    {
        QTest::addColumn<QString>("serverURL");
        // Both an empty and a whitespace-only URL count as missing, since trimming leaves nothing.
        QTest::newRow("empty") << "";
        QTest::newRow("only whitespace") << " \n\t ";
    }

    void withoutAServerURLNothingIsSent()
    {
        QFETCH(QString, serverURL);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultResponse(CannedResponse::json(200, kAccepted));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        settings.setServerURL(serverURL);
        // Set to true so the test can show that a missing URL leaves the flag alone.
        settings.setRegistered(true);
        AlarmCenter center;
        RUN_TASK(center.configure(&settings));

        RUN_TASK(center.registerDevice());
        const QString line = QStringLiteral("Registration failed: Set the Vorlane VPS URL first.");
        QCOMPARE(settings.statusMessage(), line);
        QCOMPARE(center.lastMessage(), line);
        QVERIFY(settings.registered());
        QCOMPARE(bridge.requestCount(), 0);
    }

    // Without configure, registerDevice sends nothing and emits none of the three signals, so both
    // lines keep their start values.
    void beforeConfigureNothingHappens()
    {
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultResponse(CannedResponse::json(200, kAccepted));
        MemoryCredentialStore credentials;
        SettingsStore settings(UserDefaults::standard(), credentials);
        settings.setServerURL(bridge.url().toString());
        AlarmCenter center;
        QSignalSpy lines(&center, &AlarmCenter::lastMessageChanged);
        QSignalSpy statuses(&settings, &SettingsStore::statusMessageChanged);
        QSignalSpy flags(&settings, &SettingsStore::registeredChanged);

        RUN_TASK(center.registerDevice());
        QCOMPARE(bridge.requestCount(), 0);
        // The sum is zero only if every one of the three spies saw nothing.
        QCOMPARE(lines.count() + statuses.count() + flags.count(), 0);
        QCOMPARE(center.lastMessage(), QStringLiteral("No alarms scheduled"));
        QCOMPARE(settings.statusMessage(), QStringLiteral("Not registered"));
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
