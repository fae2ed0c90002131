/*
 * Checks how an alarm answer becomes a single POST to the bridge at /alarms/<id>/<action>. The
 * answer can be a notification response, an alarm intent, or a fresh app process launched with
 * either. A loopback server is started once for the class and reset before each test, and settings
 * are placed straight into user defaults and a credential store. Where the report time is compared
 * exactly, the clock is pinned. Standard output is redirected to a file to catch the one fallback
 * line the notification path prints when a report fails. Child-process tests check the exit code
 * and both outputs, and bound the report time between two clock readings.
 */
#include "delivery/AlarmIntents.h"
#include "delivery/AlarmKitCenter.h"
#include "delivery/AlarmNotificationActions.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/Clock.h"
#include "platform/SecureCredentialStore.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;
using TestSupport::RecordedRequest;

// Lets std::optional<int> serve as a QTest data column, used for the snooze minutes, which are
// absent for ack and clear.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The paths checked below spell this id out as job-42, and response() hard-codes the same id as
// the request identifier.
const QString kAlarmId = QStringLiteral("job-42");
const QString kDeviceId = QStringLiteral("device-7");
const QString kToken = QStringLiteral("bridge-token");

// Prefix of the single line the notification path prints when a report fails; the reason sits
// between this and kFallbackEnd.
const QByteArray kFallbackStart = QByteArrayLiteral("🔴 FALLBACK: alarm callback failed - Reason: ");
const QByteArray kFallbackEnd = QByteArrayLiteral(" - Impact: VPS may not know the phone action succeeded\n");

// Builds the full expected line for a reason, trailing newline included, for exact comparison with
// captured output.
QByteArray fallbackLine(const QString &reason) { return kFallbackStart + reason.toUtf8() + kFallbackEnd; }

// A moment with milliseconds and a zone offset; reports carry it in UTC, whole seconds, with "Z".
QDateTime pinnedNow() { return QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10, 789), Qt::OffsetFromUTC, 2 * 3600); }
// Expected "at" for pinnedNow: the +02:00 moment moved back two hours to UTC, with the 789 ms
// truncated rather than rounded, and a Z suffix.
const QString kPinnedAt = QStringLiteral("2025-06-07T06:09:10Z");

// What the bridge must receive, as compact JSON (keys sorted), so that any extra or missing key shows.
QByteArray expectedBody(const QString &deviceId, const QString &action, const QString &at, std::optional<int> minutes)
{
    QJsonObject body{{"deviceId", deviceId}, {"action", action}, {"at", at}};
    // minutes goes in only when present, so an ack or clear body that carries a minutes key fails
    // the comparison, as does a snooze body without one.
    if (minutes)
        body.insert("minutes", *minutes);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray compactBody(const RecordedRequest &request)
{
    // Re-serialises the recorded body so that whitespace and key order in what the app sent do not
    // affect the comparison.
    return QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact);
}

// The settings as the user left them; an empty optional leaves the entry out of storage.
void storeSettings(const std::optional<QString> &serverURL, const std::optional<QString> &deviceId,
                   const std::optional<QString> &token, SecureCredentialStore &keyring)
{
    // A failing QVERIFY in this void helper returns only from the helper. QTest still records the
    // failure for the calling test, but that test keeps running.
    if (serverURL)
        QVERIFY(UserDefaults::standard().set(SettingsStore::serverURLKey, *serverURL));
    if (deviceId)
        QVERIFY(UserDefaults::standard().set(SettingsStore::deviceIdKey, *deviceId));
    if (token)
        QVERIFY(keyring.write(SettingsStore::apiTokenKey, *token));
}

UNNotificationResponse response(const QString &actionIdentifier, const QJsonObject &userInfo)
{
    UNNotificationResponse response;
    response.actionIdentifier = actionIdentifier;
    // Identifier and category are fixed and only the action and userInfo vary, so the alarm id
    // that gets reported has to come from userInfo.
    response.notification.request.identifier = QStringLiteral("job-42");
    response.notification.request.content.categoryIdentifier = QStringLiteral("VORLANE_ALARM");
    response.notification.request.content.userInfo = userInfo;
    return response;
}

// Everything written to this process's standard output while it is alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // If the file cannot be opened, QVERIFY returns before any redirection, m_saved stays -1
        // and restore() does nothing.
        QVERIFY(m_file.open());
        // Flushing first sends earlier buffered output to the real stdout. Then the original
        // descriptor is kept as a duplicate and descriptor 1 is pointed at the temporary file.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QByteArray text()
    {
        // Restoring first flushes anything still buffered into the file and puts QTest's own
        // output back on the terminal before the file is read by name.
        restore();
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private:
    void restore()
    {
        // The guard lets both text() and the destructor call this, in either order, while
        // restoring only once.
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    // -1 means stdout is not currently redirected.
    int m_saved = -1;
};


// The "at" of a report made by another process: whole seconds in UTC, between two readings of the clock.
bool atIsNow(const RecordedRequest &request, const QDateTime &before, const QDateTime &after)
{
    const QString at = QJsonDocument::fromJson(request.body).object().value("at").toString();
    // The pattern requires whole seconds and a Z, which rejects fractional seconds and numeric
    // offsets even when Qt's parse would accept them.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const QDateTime parsed = QDateTime::fromString(at, Qt::ISODate);
    // before is rounded down to its whole second because the report drops milliseconds. For
    // example, a reading at :10.400 still accepts a report stamped :10.
    const QDateTime earliest = before.addMSecs(-before.time().msec());
    return form.match(at).hasMatch() && parsed.isValid() && parsed >= earliest && parsed <= after;
}

// The app's own keyring item, which a child `vorlane` reads; removed again when the test ends.
struct AppToken {
    KeychainCredentialStore keyring;
    // Removing the item both before and after the test keeps a token left by an earlier run from
    // reaching the child, and keeps this test's token from outliving it.
    AppToken() { (void)keyring.remove(SettingsStore::apiTokenKey); }
    ~AppToken() { (void)keyring.remove(SettingsStore::apiTokenKey); }
};

} // namespace

class AlarmAnswersTest : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_bridge;

private Q_SLOTS:
    void initTestCase()
    {
        // The child-process tests need the binary's path. The server is started once and shared by
        // every test in the class.
        QVERIFY2(!vorlaneBinary().isEmpty(), "VORLANE_BINARY is not set");
        QVERIFY(m_bridge.start());
    }

    void init()
    {
        // Every test starts with no recorded requests and no canned responses, and any path
        // answers with an empty 204, so reports succeed unless a test says otherwise.
        m_bridge.clearRequests();
        m_bridge.clearResponses();
        m_bridge.setDefaultResponse(CannedResponse::empty(204));
    }

    void notificationAnswerReachesTheBridge_data()
    {
        // Maps each action identifier to the reported action. The default tap, stop and ack report
        // ack. snooze reports 9 minutes and need_more_time reports 15. Everything else, including
        // dismiss, unknown ids and a different letter case, reports clear.
        QTest::addColumn<QString>("actionIdentifier");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::newRow("tap on the body") << QStringLiteral("default") << QStringLiteral("ack") << std::optional<int>();
        QTest::newRow("stop") << QStringLiteral("stop") << QStringLiteral("ack") << std::optional<int>();
        QTest::newRow("ack") << QStringLiteral("ack") << QStringLiteral("ack") << std::optional<int>();
        QTest::newRow("snooze") << QStringLiteral("snooze") << QStringLiteral("snooze") << std::optional<int>(9);
        QTest::newRow("need more time")
            << QStringLiteral("need_more_time") << QStringLiteral("snooze") << std::optional<int>(15);
        QTest::newRow("dismiss") << QStringLiteral("dismiss") << QStringLiteral("clear") << std::optional<int>();
        QTest::newRow("unknown action") << QStringLiteral("archive") << QStringLiteral("clear") << std::optional<int>();
        QTest::newRow("letter case matters") << QStringLiteral("Stop") << QStringLiteral("clear") << std::optional<int>();
    }

    // Through the delegate the app installs at launch, as the notification service delivers it.
    void notificationAnswerReachesTheBridge()
    {
        QFETCH(QString, actionIdentifier);
        QFETCH(QString, action);
        QFETCH(std::optional<int>, minutes);
        TestEnvironment env;
        storeSettings(m_bridge.origin(), kDeviceId, kToken, SecureCredentialStore::shared());
        Clock::setOverride(pinnedNow);
        // Constructing the app object installs the response delegate, which is then reached
        // through the notification center just as the service would deliver it.
        VorlaneApp app;

        StdoutCapture capture;
        RUN_TASK(UNUserNotificationCenter::current().deliverResponse(
            response(actionIdentifier, QJsonObject{{"alarmId", kAlarmId}})));
        // A successful report prints nothing. Calling text() also restores stdout before the
        // checks below.
        QCOMPARE(capture.text(), QByteArray());

        QCOMPARE(m_bridge.requestCount(), 1);
        const RecordedRequest request = m_bridge.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, "/alarms/job-42/" + action.toUtf8());
        QCOMPARE(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(compactBody(request), expectedBody(kDeviceId, action, kPinnedAt, minutes));
    }

    void intentReachesTheBridge_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::newRow("stop") << true << QStringLiteral("I'm awake") << QStringLiteral("ack") << std::optional<int>();
        QTest::newRow("snooze") << false << QStringLiteral("Need more time") << QStringLiteral("snooze")
                                << std::optional<int>(9);
    }

    void intentReachesTheBridge()
    {
        QFETCH(bool, stop);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(std::optional<int>, minutes);
        TestEnvironment env;
        storeSettings(m_bridge.origin(), kDeviceId, kToken, SecureCredentialStore::shared());
        Clock::setOverride(pinnedNow);

        // Each intent's title is checked as the user sees it. Stop reports ack without minutes,
        // and snooze reports 9 minutes, the same as the notification's snooze.
        if (stop) {
            QCOMPARE(StopVorlaneAlarmIntent::title, title);
            RUN_TASK(StopVorlaneAlarmIntent(kAlarmId).perform());
        } else {
            QCOMPARE(SnoozeVorlaneAlarmIntent::title, title);
            RUN_TASK(SnoozeVorlaneAlarmIntent(kAlarmId).perform());
        }
        QCOMPARE(AlarmIntents::alarmIDTitle, QStringLiteral("Alarm ID"));

        QCOMPARE(m_bridge.requestCount(), 1);
        const RecordedRequest request = m_bridge.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, "/alarms/job-42/" + action.toUtf8());
        QCOMPARE(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(compactBody(request), expectedBody(kDeviceId, action, kPinnedAt, minutes));
    }

    void storedSettingsFallbacks_data()
    {
        // Covers each missing setting on both paths. Without a stored device id the report names
        // unknown-device. Without a token the report is still sent, just without an Authorization
        // header.
        QTest::addColumn<bool>("viaNotification");
        QTest::addColumn<bool>("deviceIdStored");
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<QString>("deviceId");
        for (const bool viaNotification : {false, true}) {
            const char *via = viaNotification ? "notification" : "intent";
            QTest::addRow("%s: no device id", via) << viaNotification << false << true << "unknown-device";
            QTest::addRow("%s: no token", via) << viaNotification << true << false << "device-7";
        }
    }

    void storedSettingsFallbacks()
    {
        QFETCH(bool, viaNotification);
        QFETCH(bool, deviceIdStored);
        QFETCH(bool, tokenStored);
        QFETCH(QString, deviceId);
        TestEnvironment env;
        storeSettings(m_bridge.origin(), deviceIdStored ? std::optional(kDeviceId) : std::nullopt,
                      tokenStored ? std::optional(kToken) : std::nullopt, SecureCredentialStore::shared());
        Clock::setOverride(pinnedNow);

        if (viaNotification)
            RUN_TASK(AlarmNotificationActions::handle(response(QStringLiteral("stop"), {{"alarmId", kAlarmId}})));
        else
            RUN_TASK(StopVorlaneAlarmIntent(kAlarmId).perform());

        QCOMPARE(m_bridge.requestCount(), 1);
        const RecordedRequest request = m_bridge.requests().constFirst();
        QCOMPARE(compactBody(request), expectedBody(deviceId, QStringLiteral("ack"), kPinnedAt, std::nullopt));
        QCOMPARE(request.hasHeader("Authorization"), tokenStored);
    }

    void failedReportLeavesOneLineFromNotificationsOnly_data()
    {
        // Missing and unparsable server URLs fail before any request is made, a 500 fails after
        // one request, and a 204 succeeds. A row value of "bridge" is replaced by the server's
        // origin.
        QTest::addColumn<bool>("viaNotification");
        QTest::addColumn<QString>("serverURL"); // empty: none stored
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");    // empty: the report succeeds
        QTest::addColumn<int>("requests");
        for (const bool viaNotification : {false, true}) {
            const char *via = viaNotification ? "notification" : "intent";
            QTest::addRow("%s: no server URL", via)
                << viaNotification << QString() << 204 << "Set the Vorlane VPS URL first." << 0;
            QTest::addRow("%s: server URL that is no URL", via)
                << viaNotification << "not a url" << 204 << "Set the Vorlane VPS URL first." << 0;
            QTest::addRow("%s: bridge answers 500", via)
                << viaNotification << "bridge" << 500 << "The Vorlane server returned an invalid response." << 1;
            QTest::addRow("%s: bridge answers 204", via) << viaNotification << "bridge" << 204 << QString() << 1;
        }
    }

    void failedReportLeavesOneLineFromNotificationsOnly()
    {
        QFETCH(bool, viaNotification);
        QFETCH(QString, serverURL);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(int, requests);
        TestEnvironment env;
        // An empty row URL stores no entry at all, which keeps the missing-URL case distinct from
        // the unparsable one.
        storeSettings(serverURL.isEmpty() ? std::nullopt
                                          : std::optional(serverURL == u"bridge" ? m_bridge.origin() : serverURL),
                      kDeviceId, kToken, SecureCredentialStore::shared());
        // Overrides init()'s default so the row's status comes with an error JSON body on every
        // path.
        m_bridge.setDefaultResponse(CannedResponse::json(status, R"({"error":"nope"})"));

        StdoutCapture capture;
        if (viaNotification)
            RUN_TASK(AlarmNotificationActions::handle(response(QStringLiteral("snooze"), {{"alarmId", kAlarmId}})));
        else
            RUN_TASK(SnoozeVorlaneAlarmIntent(kAlarmId).perform());
        const QByteArray printed = capture.text();

        QCOMPARE(m_bridge.requestCount(), requests);
        // The intents drop a failure without a word; the notification handler leaves one line.
        QCOMPARE(printed, viaNotification && !reason.isEmpty() ? fallbackLine(reason) : QByteArray());
    }

    void connectionFailureIsNamedInTheLine()
    {
        TestEnvironment env;
        // A server that is started and then stopped leaves an origin on which nothing listens, so
        // the connection fails. The line keeps its fixed prefix and suffix, and the reason must
        // contain "refused".
        LoopbackHttpServer closed;
        QVERIFY(closed.start());
        const QString origin = closed.origin();
        closed.stop();
        storeSettings(origin, kDeviceId, kToken, SecureCredentialStore::shared());

        StdoutCapture capture;
        RUN_TASK(AlarmNotificationActions::handle(response(QStringLiteral("dismiss"), {{"alarmId", kAlarmId}})));
        const QByteArray printed = capture.text();
        QVERIFY2(printed.startsWith(kFallbackStart) && printed.endsWith(kFallbackEnd), printed.constData());
        QCOMPARE(printed.count('\n'), 1);
        QVERIFY2(printed.contains("refused"), printed.constData());
    }

    void unusableAlarmIdIsIgnoredSilently_data()
    {
        // Only a string under the exact key alarmId is used. Missing, differently cased, numeric,
        // null and list values send nothing and print nothing.
        QTest::addColumn<QByteArray>("userInfo");
        QTest::addColumn<int>("requests");
        QTest::newRow("text id") << QByteArray(R"({"alarmId":"job-42"})") << 1;
        QTest::newRow("no entry") << QByteArray(R"({})") << 0;
        QTest::newRow("other key case") << QByteArray(R"({"alarmID":"job-42"})") << 0;
        QTest::newRow("number") << QByteArray(R"({"alarmId":42})") << 0;
        QTest::newRow("null") << QByteArray(R"({"alarmId":null})") << 0;
        QTest::newRow("list") << QByteArray(R"({"alarmId":["job-42"]})") << 0;
    }

    // The bridge answers 500 here, so anything that was sent would also print the fallback line.
    void unusableAlarmIdIsIgnoredSilently()
    {
        QFETCH(QByteArray, userInfo);
        QFETCH(int, requests);
        TestEnvironment env;
        storeSettings(m_bridge.origin(), kDeviceId, kToken, SecureCredentialStore::shared());
        m_bridge.setDefaultResponse(CannedResponse::empty(500));

        StdoutCapture capture;
        RUN_TASK(AlarmNotificationActions::handle(
            response(QStringLiteral("stop"), QJsonDocument::fromJson(userInfo).object())));
        const QByteArray printed = capture.text();

        QCOMPARE(m_bridge.requestCount(), requests);
        // Output appears exactly when a request was sent, because the 500 makes every sent report
        // fail.
        QCOMPARE(printed.isEmpty(), requests == 0);
    }

    void launchRegistersOnlyTheAlarmCategory()
    {
        TestEnvironment env;
        // A category stored earlier is replaced rather than kept alongside, so exactly one
        // category remains after launch.
        QVERIFY(env.serviceStore()->replaceCategories({UNNotificationCategory{"OLD", {}, {}, 0}.toJson()}));
        VorlaneApp app;

        const auto stored = env.serviceStore()->categories();
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        const UNNotificationCategory category = UNNotificationCategory::fromJson(stored->constFirst());
        QCOMPARE(category.identifier, QStringLiteral("VORLANE_ALARM"));
        QCOMPARE(category.intentIdentifiers, QStringList());
        QCOMPARE(category.options, int(UNNotificationCategoryOptions::customDismissAction));
        // Expected actions in order: stop requires authentication, snooze has no options, and
        // need_more_time brings the app to the foreground.
        const QList<UNNotificationAction> actions{
            {"stop", "I'm awake", UNNotificationActionOptions::authenticationRequired},
            {"snooze", "Snooze", 0},
            {"need_more_time", "Need more time", UNNotificationActionOptions::foreground},
        };
        QCOMPARE(category.actions.size(), actions.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QCOMPARE(category.actions.at(i).identifier, actions.at(i).identifier);
            QCOMPARE(category.actions.at(i).title, actions.at(i).title);
            QCOMPARE(category.actions.at(i).options, actions.at(i).options);
        }
    }

    void scheduledIntentRunsInAFreshAppProcess_data()
    {
        // The stop control uses the configuration's stop intent and reports ack. The Snooze button
        // uses the secondary intent and reports 9 minutes.
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::newRow("stop control") << false << QStringLiteral("ack") << std::optional<int>();
        QTest::newRow("Snooze button") << true << QStringLiteral("snooze") << std::optional<int>(9);
    }

    // What the alarm service does when the user acts: it launches the app with the intent it
    // stored at scheduling. The child reads the settings and the app's own keyring item.
    void scheduledIntentRunsInAFreshAppProcess()
    {
        QFETCH(bool, secondary);
        QFETCH(QString, action);
        QFETCH(std::optional<int>, minutes);
        TestEnvironment env;
        AppToken token;
        // The child reads its token from the app's own keychain item rather than the shared store
        // the in-process tests use, so the token is written there.
        storeSettings(m_bridge.origin(), kDeviceId, QStringLiteral("app-token"), token.keyring);
        QVERIFY(env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName,
                                                     int(AlarmAuthorizationState::authorized)));
        const AlarmJob job{kAlarmId, AlarmJob::Kind::loudWake, AlarmJob::Severity::loud, "Up", "Now",
                           QDateTime::currentDateTimeUtc().addSecs(60), false, true, std::nullopt};
        // The check unwraps three layers, the task result, the schedule result and its value, and
        // each must hold.
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(job, std::nullopt));
        QVERIFY(scheduled && *scheduled && **scheduled);
        // The alarm is looked up under the UUID string the center derives from the job id, and its
        // stored configuration carries the intents read back below.
        const auto stored = env.serviceStore()->alarm(AlarmKitCenter::stableUuidString(kAlarmId));
        QVERIFY(stored && stored->has_value());
        const AlarmConfiguration configuration = AlarmConfiguration::fromJson((**stored).configuration);
        const std::optional<AppIntentInvocation> intent =
            secondary ? configuration.secondaryIntent : configuration.stopIntent;
        QVERIFY(intent.has_value());

        // No clock is pinned here and the child keeps its own clock, so its "at" is bounded by
        // readings taken on either side of the run.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The stored intent's name and its alarmID parameter become the child's command line. The
        // parameter key uses the ID spelling, while the option is --alarm-id.
        const VorlaneRun run = runVorlane({QStringLiteral("perform-intent"), intent->intent, QStringLiteral("--alarm-id"),
                                           intent->parameters.value("alarmID").toString()},
                                          env.processEnvironment());
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());

        QCOMPARE(m_bridge.requestCount(), 1);
        const RecordedRequest request = m_bridge.requests().constFirst();
        QCOMPARE(request.path, "/alarms/job-42/" + action.toUtf8());
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer app-token"));
        QVERIFY2(atIsNow(request, before, after), request.body.constData());
        // Reusing the "at" the child sent in the expected body lets every other key be compared
        // exactly.
        const QString at = QJsonDocument::fromJson(request.body).object().value("at").toString();
        QCOMPARE(compactBody(request), expectedBody(kDeviceId, action, at, minutes));
    }

    void deliveryVerbsNeverFailTowardsTheService_data()
    {
        // Every invocation must exit with code 0 and write nothing on stderr. Only the
        // notification path without a server URL prints the fallback line. Options can be given as
        // separate arguments or joined with =, in any order.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("serverURLStored");
        QTest::addColumn<QByteArray>("path");   // empty: nothing reaches the bridge
        QTest::addColumn<QByteArray>("printed");
        const QString userInfo = QStringLiteral(R"({"alarmId":"job-42"})");
        QTest::newRow("tap") << QStringList{"notification-response", "--action", "default", "--user-info", userInfo}
                             << true << QByteArray("/alarms/job-42/ack") << QByteArray();
        QTest::newRow("dismiss, options in either order and with =")
            << QStringList{"notification-response", "--user-info=" + userInfo, "--action=dismiss"} << true
            << QByteArray("/alarms/job-42/clear") << QByteArray();
        QTest::newRow("need more time")
            << QStringList{"notification-response", "--action", "need_more_time", "--user-info", userInfo} << true
            << QByteArray("/alarms/job-42/snooze") << QByteArray();
        QTest::newRow("notification without server URL")
            << QStringList{"notification-response", "--action", "stop", "--user-info", userInfo} << false
            << QByteArray() << fallbackLine(QStringLiteral("Set the Vorlane VPS URL first."));
        QTest::newRow("intent without server URL")
            << QStringList{"perform-intent", "snooze", "--alarm-id", "job-42"} << false << QByteArray() << QByteArray();
        QTest::newRow("notification without alarm id")
            << QStringList{"notification-response", "--action", "stop", "--user-info", R"({"other":"x"})"} << true
            << QByteArray() << QByteArray();

        // Malformed invocations report nothing: they do not say what the user did.
        const QList<std::pair<const char *, QStringList>> malformed{
            {"no arguments", {"perform-intent"}},
            {"unknown intent", {"perform-intent", "pause", "--alarm-id", "job-42"}},
            {"intent without alarm id", {"perform-intent", "stop"}},
            {"alarm id option without value", {"perform-intent", "stop", "--alarm-id"}},
            {"alarm id given twice", {"perform-intent", "stop", "--alarm-id", "a", "--alarm-id", "b"}},
            {"extra argument", {"perform-intent", "stop", "--alarm-id", "job-42", "--verbose", "x"}},
            {"response without arguments", {"notification-response"}},
            {"response without action", {"notification-response", "--user-info", userInfo}},
            {"user info not JSON", {"notification-response", "--action", "stop", "--user-info", "{alarmId"}},
            {"user info not an object", {"notification-response", "--action", "stop", "--user-info", "[\"job-42\"]"}},
        };
        // Malformed rows store a server URL, so their silence comes from the arguments and not
        // from missing settings.
        for (const auto &[name, arguments] : malformed)
            QTest::newRow(name) << arguments << true << QByteArray() << QByteArray();
    }

    void deliveryVerbsNeverFailTowardsTheService()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, serverURLStored);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, printed);
        TestEnvironment env;
        AppToken token;
        // No token is stored, so any request that does get sent must lack an Authorization header.
        storeSettings(serverURLStored ? std::optional(m_bridge.origin()) : std::nullopt, kDeviceId, std::nullopt,
                      token.keyring);

        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, printed);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(m_bridge.requestCount(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty()) {
            QCOMPARE(m_bridge.requests().constFirst().path, path);
            QVERIFY(!m_bridge.requests().constFirst().hasHeader("Authorization"));
        }
    }
};

QTEST_GUILESS_MAIN(AlarmAnswersTest)
#include "tst_alarmanswers.moc"
