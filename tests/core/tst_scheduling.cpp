/*
 * Drives the alarm center end to end against a local HTTP server that stands in for the bridge,
 * with the clock pinned and the OS version overridden. Each test checks what the center reports,
 * what it lists, what it stores and which widget reloads it requests. Every test builds a World,
 * which pins the clock, provisions the shared app group, optionally authorises alarms, starts the
 * server and points fresh settings at it. configure() must then run before a poll does anything.
 * Jobs come from job(), which fixes every field except id, kind, severity and fire time.
 * FailingAlarmManager replaces the shared alarm manager to make one schedule call fail, and the
 * shared task store is read back to check the current-task snapshot.
 */
#include "core/AlarmCenter.h"
#include "core/SnapshotWriter.h"
#include "bridge/BridgeCoding.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/Clock.h"
#include "platform/OperatingSystem.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "shared/SharedTaskStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingWidgetCenter.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;

namespace {
// Fixed instant that every World installs as the clock. Job fire times, snapshot updatedAt values
// and notification delivery times in these tests are all derived from it.
const QDateTime kNow = QDateTime(QDate(2026, 12, 16), QTime(7, 0), Qt::UTC);

// Title and message are derived from the id, so "j3" gives "Title j3" and "Message j3". The fire
// time is secondsFromNow after kNow, which is 600 seconds by default. The trailing false, true and
// nullopt are the same for every job built here.
AlarmJob job(const QString &id, AlarmJob::Kind kind = AlarmJob::Kind::normalWake,
             AlarmJob::Severity severity = AlarmJob::Severity::normal, qint64 secondsFromNow = 600)
{
    return AlarmJob{id, kind, severity, QStringLiteral("Title ") + id, QStringLiteral("Message ") + id,
                    kNow.addSecs(secondsFromNow), false, true, std::nullopt};
}

// An alarm service that is authorised and fails exactly on the n-th schedule call.
class FailingAlarmManager : public AlarmManager
{
public:
    // failOnCall counts from 1, so 2 lets the first schedule call succeed and fails the second. A
    // value of 0 or below never matches the pre-incremented counter, so no call fails.
    explicit FailingAlarmManager(int failOnCall) : m_failOnCall(failOnCall) {}
    // Reports and grants authorisation unconditionally, so the only way this manager differs from
    // an authorised one is through schedule().
    AlarmAuthorizationState authorizationState() override { return AlarmAuthorizationState::authorized; }
    QCoro::Task<Result<AlarmAuthorizationState>> requestAuthorization() override
    {
        co_return AlarmAuthorizationState::authorized;
    }
    QCoro::Task<Result<void>> schedule(QUuid, AlarmConfiguration) override
    {
        // The counter is incremented on every call, including calls after the failing one, so a
        // test can see whether the center kept scheduling after a failure.
        if (++calls == m_failOnCall)
            co_return fail(Failure::make(failureDomain, 7, QStringLiteral("The alarm could not be scheduled.")));
        co_return Result<void>{};
    }
    // Public so tests can read how many schedule calls reached the manager.
    int calls = 0;

private:
    int m_failOnCall;
};

struct World {
    TestEnvironment env;
    LoopbackHttpServer bridge;
    std::unique_ptr<SettingsStore> settings;
    AlarmCenter center;

    // Pins the clock and the OS version first, then provisions the app group before settings are
    // created on the standard defaults, and finally points the server URL at the loopback server.
    // Only when alarmsAuthorized is set is an authorized state written for the "alarms" service;
    // otherwise the store is left untouched.
    explicit World(OSVersion os, bool alarmsAuthorized = false)
    {
        Clock::setOverride([] { return kNow; });
        OperatingSystem::setVersionOverride(os);
        env.provisionAppGroup();
        if (alarmsAuthorized)
            (void)env.serviceStore()->setAuthorization(QStringLiteral("alarms"), int(AlarmAuthorizationState::authorized));
        bridge.start();
        settings = std::make_unique<SettingsStore>(UserDefaults::standard());
        settings->setServerURL(bridge.url().toString());
    }
    // Runs the center's asynchronous configure with the World's settings to completion and counts
    // it as a success when the outcome carries no error text.
    bool configure()
    {
        TestSupport::TaskOutcome outcome;
        TestSupport::run(center.configure(settings.get()), &outcome);
        return outcome.error.isEmpty();
    }
    // Serves the given jobs with status 200 at /alarms/pending, encoded the way the bridge encodes
    // them, for later requests to that path. The encode result is dereferenced, so encoding must
    // succeed.
    void answerPending(const QList<AlarmJob> &jobs)
    {
        bridge.setResponse("/alarms/pending", CannedResponse::json(200, *BridgeCoding::encode(jobs)));
    }
    // Returns the ids in the center's list order and keeps duplicates, which
    // pollingTwiceListsTheSameJobsTwice relies on.
    QStringList listedIds() const
    {
        QStringList ids;
        for (const AlarmJob &j : center.scheduledAlarms())
            ids.append(j.id);
        return ids;
    }
};
}

class SchedulingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs settings and a severity with the expected sound file and label. Without
    // configure, the urgent severity maps to the loud file with a plain label. "automatic" and
    // unrecognised modes pick by severity and ignore any sound name; mode matching is
    // case-sensitive, so "Automatic" counts as unknown. The bundled modes ignore severity. custom
    // uses the trimmed name, and a name that trims to empty falls back to the automatic choice
    // with its own label.
    void soundChoice_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("soundName");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        const int normal = int(AlarmJob::Severity::normal), loud = int(AlarmJob::Severity::loud),
                  urgent = int(AlarmJob::Severity::urgent);
        QTest::newRow("no settings") << false << "" << "" << urgent << "vorlane-loud.wav" << "bundled sound";
        QTest::newRow("automatic normal") << true << "automatic" << "" << normal << "vorlane-normal.wav" << "automatic bundled sound";
        QTest::newRow("automatic loud") << true << "automatic" << "" << loud << "vorlane-loud.wav" << "automatic bundled sound";
        QTest::newRow("automatic urgent") << true << "automatic" << "x.mp3" << urgent << "vorlane-loud.wav" << "automatic bundled sound";
        QTest::newRow("unknown mode") << true << "Automatic" << "" << normal << "vorlane-normal.wav" << "automatic bundled sound";
        QTest::newRow("bundled normal") << true << "bundledNormal" << "" << urgent << "vorlane-normal.wav" << "bundled normal sound";
        QTest::newRow("bundled loud") << true << "bundledLoud" << "" << normal << "vorlane-loud.wav" << "bundled loud sound";
        QTest::newRow("custom trimmed") << true << "custom" << "vorlane-selected.mp3 " << normal << "vorlane-selected.mp3" << "custom sound";
        QTest::newRow("custom blank") << true << "custom" << "  \n " << loud << "vorlane-loud.wav"
                                      << "automatic bundled sound because no custom sound is imported";
    }

    void soundChoice()
    {
        QFETCH(bool, configured);
        QFETCH(QString, mode);
        QFETCH(QString, soundName);
        QFETCH(int, severity);
        QFETCH(QString, name);
        QFETCH(QString, label);
        World world({26, 1});
        // Settings are stored and configured only when the row asks, so the "no settings" row sees
        // the center's defaults.
        if (configured) {
            world.settings->setAlarmSoundMode(mode);
            world.settings->setAlarmSoundName(soundName);
            QVERIFY(world.configure());
        }
        const auto choice = world.center.alarmSoundChoice(AlarmJob::Severity(severity));
        QCOMPARE(choice.name, name);
        QCOMPARE(choice.label, label);
    }

    void snapshotFollowsTheJobKind_data()
    {
        // The mode column is the snake_case name of each kind. Wake kinds share one fixed
        // subtitle, while routine, non-response and test each have their own fixed text. Only
        // session-overdue uses the job's message as its subtitle, even when that message is empty;
        // the "m" message is ignored for every other kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("subtitle");
        const QString wake = "Wake up. Day does not start by negotiating with the pillow.";
        QTest::newRow("normal wake") << int(AlarmJob::Kind::normalWake) << "m" << "normal_wake" << wake;
        QTest::newRow("loud wake") << int(AlarmJob::Kind::loudWake) << "m" << "loud_wake" << wake;
        QTest::newRow("routine") << int(AlarmJob::Kind::routineOverdue) << "m" << "routine_overdue" << "Routine window is over. Come back.";
        QTest::newRow("session") << int(AlarmJob::Kind::sessionOverdue) << "Finish the draft" << "session_overdue" << "Finish the draft";
        QTest::newRow("session empty") << int(AlarmJob::Kind::sessionOverdue) << "" << "session_overdue" << "";
        QTest::newRow("non response") << int(AlarmJob::Kind::nonResponse) << "m" << "non_response" << "You vanished. Fix that.";
        QTest::newRow("test") << int(AlarmJob::Kind::test) << "m" << "test" << "Test alarm scheduled. Nothing heroic yet.";
    }

    void snapshotFollowsTheJobKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, mode);
        QFETCH(QString, subtitle);
        World world({26, 1});
        AlarmJob j = job(QStringLiteral("k"), AlarmJob::Kind(kind));
        j.message = message;
        // The snapshot is written directly, without configure or a poll, and read back through the
        // shared store. Title and due time come from the job, and updatedAt comes from the pinned
        // clock.
        QVERIFY(world.center.writeCurrentTaskSnapshot(j));
        const CurrentTaskSnapshot snapshot = SharedTaskStore::read();
        QCOMPARE(snapshot.title, j.title);
        QCOMPARE(snapshot.subtitle, subtitle);
        QCOMPARE(snapshot.mode, mode);
        QCOMPARE(snapshot.updatedAt, kNow);
        QCOMPARE(snapshot.dueAt, j.fireAt);
    }

    void pollSchedulesEveryJobInTheBridgesOrder()
    {
        World world({26, 1}, true);
        // The three jobs differ in kind and severity, so the check below shows that the snapshot
        // on disk belongs to the last job and not to the most severe one.
        world.answerPending({job("j1"), job("j2", AlarmJob::Kind::loudWake, AlarmJob::Severity::loud),
                             job("j3", AlarmJob::Kind::routineOverdue, AlarmJob::Severity::urgent)});
        QVERIFY(world.configure());
        RUN_TASK(world.center.pollPendingAlarms());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Scheduled 3 alarm(s)"));
        QCOMPARE(world.listedIds(), QStringList({"j1", "j2", "j3"}));
        // By the time the poll reports, the last job's snapshot is on disk and the widget was
        // asked to reload after it. Snapshots overtaken by newer ones may have been skipped.
        QCOMPARE(SharedTaskStore::read().title, QStringLiteral("Title j3"));
        QCOMPARE(SharedTaskStore::read().mode, QStringLiteral("routine_overdue"));
        const QStringList reloads = world.env.widgetCenter().calls;
        // Each stored file adds a widget-kind reload followed by an "all" reload, so the count is
        // even. At least the last of the three snapshots is stored and at most all three are,
        // which gives a count from 2 to 6.
        QVERIFY2(reloads.size() >= 2 && reloads.size() <= 6 && reloads.size() % 2 == 0, qPrintable(reloads.join(u' ')));
        QCOMPARE(reloads.mid(reloads.size() - 2), QStringList({"kind:VorlaneCurrentTaskWidget", "all"}));
        QCOMPARE(world.center.alarmKitStatus(), QStringLiteral("authorized"));
        // With alarms authorised, every job lands in the service store's alarm list rather than
        // among notifications.
        QCOMPARE(world.env.serviceStore()->alarms()->size(), 3);
        QCOMPARE(world.bridge.requests().size(), 1);
        // Exactly one request was made, and its only query is the device id from the settings.
        QCOMPARE(world.bridge.requests().first().query, "deviceId=" + world.settings->deviceId().toUtf8());
    }

    void aFailingJobStopsThePoll()
    {
        World world({26, 1}, true);
        // The failure falls on the second schedule call. The first job stays listed and its
        // snapshot is stored with one reload pair. The third job is never attempted, so the
        // manager sees exactly two calls, and the manager's failure text is carried into the
        // poll's line.
        auto manager = std::make_shared<FailingAlarmManager>(2);
        AlarmManager::setShared(manager);
        world.answerPending({job("j1"), job("j2"), job("j3")});
        QVERIFY(world.configure());
        RUN_TASK(world.center.pollPendingAlarms());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Poll failed: The alarm could not be scheduled."));
        QCOMPARE(world.listedIds(), QStringList({"j1"}));
        QCOMPARE(manager->calls, 2);
        QCOMPARE(SharedTaskStore::read().title, QStringLiteral("Title j1"));
        QCOMPARE(world.env.widgetCenter().calls, QStringList({"kind:VorlaneCurrentTaskWidget", "all"}));
    }

    void pollOutcomes_data()
    {
        // An empty list is a success with its own line. A 500 fails with a fixed message even
        // though its body is a valid list. A JSON object where a list is expected fails with a
        // reason of which only the "Poll failed: " prefix is checked.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty list") << 200 << QByteArray("[]") << "No pending alarms";
        QTest::newRow("server error") << 500 << QByteArray("[]")
                                      << "Poll failed: The Vorlane server returned an invalid response.";
        QTest::newRow("not a list") << 200 << QByteArray("{}") << "Poll failed: ";
    }

    void pollOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        World world({26, 1}, true);
        world.bridge.setResponse("/alarms/pending", CannedResponse::json(status, body));
        QVERIFY(world.configure());
        RUN_TASK(world.center.pollPendingAlarms());
        QVERIFY2(world.center.lastMessage().startsWith(line), qPrintable(world.center.lastMessage()));
        // In every row nothing is listed and no reload is requested, so a failed or empty poll
        // writes no snapshot that the widget is told about.
        QVERIFY(world.center.scheduledAlarms().isEmpty());
        QVERIFY(world.env.widgetCenter().calls.isEmpty());
    }

    void pollNeedsAServerURLAndConfiguration()
    {
        World world({26, 1});
        world.center.setLastMessage(QStringLiteral("before"));
        // Before configure, a poll leaves the last message exactly as it was and produces no line
        // of its own.
        RUN_TASK(world.center.pollPendingAlarms()); // not configured: nothing at all
        QCOMPARE(world.center.lastMessage(), QStringLiteral("before"));
        // A URL made only of whitespace counts as missing once configured: the poll fails with a
        // line, and no request reaches the server.
        world.settings->setServerURL(QStringLiteral("  \n"));
        QVERIFY(world.configure());
        RUN_TASK(world.center.pollPendingAlarms());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Poll failed: Set the Vorlane VPS URL first."));
        QCOMPARE(world.bridge.requestCount(), 0);
    }

    void fallbackNotificationCarriesTheJob_data()
    {
        // Only OS 26.0 rows are listed. With this version the center takes the notification
        // fallback even though alarms are authorised. A future fire time becomes the trigger
        // interval in seconds, while a past or present fire time gives an interval of 1 second.
        QTest::addColumn<int>("osMinor");
        QTest::addColumn<qint64>("secondsFromNow");
        QTest::addColumn<double>("interval");
        QTest::newRow("OS 26.0, future") << 0 << qint64(120) << 120.0;
        QTest::newRow("OS 26.0, past") << 0 << qint64(-3600) << 1.0;
        QTest::newRow("OS 26.0, now") << 0 << qint64(0) << 1.0;
    }

    void fallbackNotificationCarriesTheJob()
    {
        QFETCH(int, osMinor);
        QFETCH(qint64, secondsFromNow);
        QFETCH(double, interval);
        World world({26, osMinor}, true);
        const AlarmJob j = job(QStringLiteral("fallback-1"), AlarmJob::Kind::nonResponse, AlarmJob::Severity::loud,
                               secondsFromNow);
        QVERIFY(world.configure());
        const QString statusBefore = world.center.alarmKitStatus();
        const auto result = TestSupport::run(world.center.schedule(j));
        QVERIFY(result && *result);
        QCOMPARE(world.center.lastMessage(),
                 QStringLiteral("AlarmKit unavailable; scheduled notification fallback with automatic bundled sound"));
        QCOMPARE(world.center.alarmKitStatus(), statusBefore);
        QCOMPARE(world.listedIds(), QStringList({"fallback-1"}));

        const auto stored = world.env.serviceStore()->notification(QStringLiteral("fallback-1"));
        QVERIFY(stored && *stored);
        // The stored request is checked field by field. The identifier and userInfo carry the job
        // id, the loud severity picks the loud bundled file, the category is the alarm category,
        // and the trigger does not repeat.
        const UNNotificationRequest request = UNNotificationRequest::fromJson((*stored)->request);
        QCOMPARE(request.identifier, j.id);
        QCOMPARE(request.content.title, j.title);
        QCOMPARE(request.content.body, j.message);
        QCOMPARE(request.content.sound, UNNotificationSound{QStringLiteral("vorlane-loud.wav")});
        QCOMPARE(request.content.categoryIdentifier, QStringLiteral("VORLANE_ALARM"));
        QCOMPARE(request.content.userInfo, QJsonObject({{"alarmId", "fallback-1"}}));
        QCOMPARE(request.trigger.timeInterval, interval);
        QCOMPARE(request.trigger.repeats, false);
        // An interval of 120.0 gives a delivery 120000 ms after kNow, and 1.0 gives 1000 ms after
        // it. The alarm store stays empty and the alarm status is unchanged, so nothing went down
        // the alarm path.
        QCOMPARE((*stored)->deliverAt, kNow.addMSecs(qint64(interval * 1000)));
        QVERIFY(world.env.serviceStore()->alarms()->isEmpty());
    }

    void aRejectedNotificationFailsTheTestAlarmLine()
    {
        // On 25.0, without alarm authorisation, scheduling goes to notifications. A refused
        // request makes the schedule task finish with a false value, not an error, and leaves the
        // line at its no-alarms text.
        World world({25, 0});
        QVERIFY(world.configure());
        // An empty identifier is refused by the notification service.
        const auto result = TestSupport::run(world.center.schedule(job(QString())));
        QVERIFY(result && !*result);
        QVERIFY(world.center.scheduledAlarms().isEmpty());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("No alarms scheduled"));
    }

    void testAlarmsGoThroughScheduling()
    {
        // On OS 25.0 the test alarm falls back to a notification. It gets a generated id with the
        // local-test- prefix and writes a snapshot in test mode whose due time matches the alarm.
        World world({25, 0});
        QVERIFY(world.configure());
        RUN_TASK(world.center.scheduleTestAlarm(AlarmJob::Severity::normal));
        QCOMPARE(world.center.lastMessage(),
                 QStringLiteral("AlarmKit unavailable; scheduled notification fallback with automatic bundled sound"));
        QCOMPARE(world.center.scheduledAlarms().size(), 1);
        const AlarmJob &test = world.center.scheduledAlarms().first();
        QVERIFY(test.id.startsWith(QLatin1String("local-test-")));
        QCOMPARE(SharedTaskStore::read().mode, QStringLiteral("test"));
        QCOMPARE(SharedTaskStore::read().dueAt, test.fireAt);

        // The shared manager is swapped for one that fails its first call and the OS is raised to
        // 26.1, so the loud test alarm reaches the alarm manager and fails. The list keeps only
        // the earlier alarm.
        AlarmManager::setShared(std::make_shared<FailingAlarmManager>(1));
        OperatingSystem::setVersionOverride(OSVersion{26, 1});
        RUN_TASK(world.center.scheduleTestAlarm(AlarmJob::Severity::loud));
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Test alarm failed: The alarm could not be scheduled."));
        QCOMPARE(world.center.scheduledAlarms().size(), 1);
    }

    void withoutSharedStorageJobsStillScheduleAndSaySo()
    {
        World world({26, 1}, true);
        // Removing the app-groups directory under the environment's data home deletes the shared
        // container after World provisioned it.
        QVERIFY(QDir(world.env.dataHome() + QStringLiteral("/app-groups")).removeRecursively());
        world.answerPending({job("a"), job("b")});
        QVERIFY(world.configure());
        RUN_TASK(world.center.schedule(job("solo")));
        // A direct schedule still succeeds, and its line adds that storage is unavailable. A later
        // poll still lists its jobs after the earlier one, and no widget reload is ever requested
        // because nothing was stored.
        QCOMPARE(world.center.lastMessage(),
                 QStringLiteral("Real AlarmKit alarm scheduled with automatic bundled sound. Widget app-group storage unavailable."));
        RUN_TASK(world.center.pollPendingAlarms());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Scheduled 2 alarm(s)"));
        QCOMPARE(world.listedIds(), QStringList({"solo", "a", "b"}));
        QVERIFY(world.env.widgetCenter().calls.isEmpty());
    }

    // The snapshot writer of a poll: the first file at once, a burst coalesced to its newest
    // snapshot, the last one on disk once finish() returns, one reload pair per file stored.
    void snapshotWriterKeepsTheNewestOfABurst()
    {
        World world({26, 1});
        const auto snapshot = [](int n) {
            return CurrentTaskSnapshot{QStringLiteral("Task %1").arg(n), QString(), QStringLiteral("normal_wake"), kNow, std::nullopt};
        };
        const auto &reloads = world.env.widgetCenter().calls;
        {
            // With a spacing of one hour, every write after the first falls inside the coalescing
            // window for the rest of the test.
            SnapshotWriter writer(std::chrono::hours(1));
            QVERIFY(writer.containerAvailable());
            writer.write(snapshot(1));
            // Written without waiting for a finish, and announced when the caller looks in.
            QTRY_COMPARE(SharedTaskStore::read().title, QStringLiteral("Task 1"));
            // announceStored() sits inside the retried expression, so it is called again until the
            // background store of Task 1 has finished and its reload pair has been requested.
            QTRY_VERIFY((writer.announceStored(), reloads.size() == 2));
            // Within the spacing: only the newest of these reaches the file, when finish() asks.
            for (int n = 2; n <= 40; ++n)
                writer.write(snapshot(n));
            // A short wait gives any background write time to happen. The file still holding Task
            // 1 afterwards shows that writes 2 to 40 were held back.
            QTest::qWait(50);
            QCOMPARE(SharedTaskStore::read().title, QStringLiteral("Task 1"));
            // When finish() returns 0, Task 40 is already on disk and a second reload pair has
            // been requested. The 38 snapshots in between were never written.
            QCOMPARE(writer.finish(), 0);
            QCOMPARE(SharedTaskStore::read().title, QStringLiteral("Task 40"));
            QCOMPARE(reloads.size(), 4);
            // A writer that ends without finish() still stores what it was given last.
            writer.write(snapshot(41));
        }
        // The writer's destructor stored Task 41 and requested the third pair, so three stored
        // files give three pairs.
        QCOMPARE(SharedTaskStore::read().title, QStringLiteral("Task 41"));
        QCOMPARE(reloads, QStringList({"kind:VorlaneCurrentTaskWidget", "all", "kind:VorlaneCurrentTaskWidget", "all",
                                       "kind:VorlaneCurrentTaskWidget", "all"}));
    }

    void pollingTwiceListsTheSameJobsTwice()
    {
        World world({25, 0});
        world.answerPending({job("x"), job("y")});
        QVERIFY(world.configure());
        RUN_TASK(world.center.pollPendingAlarms());
        RUN_TASK(world.center.pollPendingAlarms());
        QCOMPARE(world.center.lastMessage(), QStringLiteral("Scheduled 2 alarm(s)"));
        // Both polls list both jobs, so the center's list keeps entries from earlier polls. The
        // notification store holds one entry per identifier, so it has only two.
        QCOMPARE(world.listedIds(), QStringList({"x", "y", "x", "y"}));
        QCOMPARE(world.env.serviceStore()->notifications()->size(), 2); // same identifiers replace
    }
};

// Runs without a GUI application object. The moc include supplies the meta-object code for the
// Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(SchedulingTest)
#include "tst_scheduling.moc"
