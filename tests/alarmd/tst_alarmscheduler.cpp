/*
 * Exercises the alarm daemon's scheduler end to end against a fake notification server on the
 * session bus. Each test builds a TestEnvironment with its own store and seeds alarms or
 * notifications. It then wraps a scheduler in Service, with a manual wake timer and a recording
 * launcher, and calls reload or catchUp. The results are read from what the fake server shows,
 * what the store records and what the launcher was asked to run. Clock::setOverride pins the
 * current time where lateness must be exact, and cleanup clears it and drops the server so no
 * state carries into the next test function.
 */
#include "support/FakeNotificationServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include "alarmd/AlarmScheduler.h"
#include "alarmd/AlarmSound.h"
#include "alarmd/AnswerLauncher.h"
#include "alarmd/DesktopNotifications.h"
#include "alarmd/TimerFdWakeTimer.h"
#include "bridge/Models.h"
#include "delivery/AlarmKitCenter.h"
#include "delivery/AlarmNotificationActions.h"
#include "platform/AlarmManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::FakeNotificationServer;

namespace {
// The wake-up seam: records the deadline and lets the test say "it fired" or "the clock was set".
class ManualWakeTimer : public WakeTimer
{
public:
    // Records the absolute deadline in epoch milliseconds, which tests compare with
    // QDateTime::toMSecsSinceEpoch; nothing fires unless a test emits a signal itself.
    void arm(qint64 ms) override { armedAt = ms; }
    // -1 means disarmed, so an empty store can be checked by comparing armedAt with -1.
    void disarm() override { armedAt = -1; }
    qint64 armedAt = -1;
};

// Captures what the scheduler would launch instead of starting anything, so tests can compare
// argument lists and count window raises.
class RecordingLauncher : public AnswerLauncher
{
public:
    RecordingLauncher() : AnswerLauncher(QDBusConnection::sessionBus()) {}
    void run(const QStringList &arguments) override { runs.append(arguments); }
    void raiseWindow() override { ++raised; }
    QList<QStringList> runs;
    int raised = 0;
};

// Fixed reference instant in UTC; tests offset from it so deadlines and late markers are exact
// while the clock is overridden.
const QDateTime kNow = QDateTime(QDate(2030, 6, 1), QTime(7, 0), Qt::UTC);

// Builds a store row the way the bridge would: the title is "Alarm <jobId>", the secondary button
// is Snooze, and the stop and snooze intents carry jobId as their alarmID parameter.
ServiceStore::ScheduledAlarm storedAlarm(const QString &jobId, const QDateTime &fireAt)
{
    AlarmConfiguration configuration;
    configuration.fixedSchedule = fireAt;
    configuration.attributes.presentation.alert.title = QStringLiteral("Alarm ") + jobId;
    configuration.attributes.presentation.alert.secondaryButton = AlarmButton{QStringLiteral("Snooze"), {}, {}};
    configuration.attributes.metadata = QJsonObject{{"vorlaneId", jobId}, {"severity", "normal"}};
    configuration.stopIntent = AppIntentInvocation{QStringLiteral("stop"), QJsonObject{{"alarmID", jobId}}};
    configuration.secondaryIntent = AppIntentInvocation{QStringLiteral("snooze"), QJsonObject{{"alarmID", jobId}}};
    ServiceStore::ScheduledAlarm alarm;
    // The same jobId always gives the same id, so putting the same jobId again replaces its row,
    // and removeAlarm can find it by recomputing the id.
    alarm.id = AlarmKitCenter::stableUuidString(jobId);
    alarm.owner = jobId;
    alarm.fireAt = fireAt;
    alarm.configuration = configuration.toJson();
    alarm.scheduledAt = kNow;
    return alarm;
}

// One scheduler over the test's store, with the manual timer, the stand-in notification server and
// a launcher that only records.
struct Service {
    // Member order matters: timer, notifications and launcher are declared before scheduler, so
    // they exist when its constructor takes references to them and are destroyed after it.
    // ringLimit defaults to ten minutes; one test passes 300 ms to reach the missed state quickly.
    explicit Service(std::shared_ptr<ServiceStore> store, std::chrono::milliseconds ringLimit = std::chrono::minutes(10))
        : notifications(QDBusConnection::sessionBus())
        , scheduler(std::move(store), timer, notifications, launcher, ringLimit)
    {
    }
    ManualWakeTimer timer;
    DesktopNotifications notifications;
    RecordingLauncher launcher;
    AlarmScheduler scheduler;
};

// Reads the stored state of the alarm owned by jobId; an alarm no longer in the store counts as
// done, so a removed alarm and an answered one compare equal.
ServiceStore::ItemState alarmState(ServiceStore &store, const QString &jobId)
{
    const auto alarms = store.alarms();
    for (const auto &alarm : *alarms) {
        if (alarm.owner == jobId)
            return alarm.state;
    }
    return ServiceStore::ItemState::done;
}
}

class AlarmSchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh fake server for each test function; start must succeed before any scheduler exists,
    // since its notifications go to this server.
    void init()
    {
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->start());
    }
    void cleanup()
    {
        m_server.reset();
        // Clears the override so later tests see real time; the overrides installed by tests
        // capture their locals by reference.
        Clock::setOverride({});
    }

    void aClockChangeRearmsTheTimer()
    {
        TestEnvironment env;
        QDateTime now = kNow;
        // The lambda reads the local now by reference, so assigning now later moves the
        // scheduler's clock without installing the override again.
        Clock::setOverride([&] { return now; });
        const QDateTime first = kNow.addSecs(3600), second = kNow.addSecs(7200);
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("first"), first)));
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("second"), second)));
        Service service(env.serviceStore());
        service.scheduler.reload();
        // Only the earliest pending deadline is armed, not one per alarm.
        QCOMPARE(service.timer.armedAt, first.toMSecsSinceEpoch());

        // The clock is set forward past the first alarm: it rings at once, marked late.
        now = first.addSecs(30);
        // Emitting clockChanged stands in for a wall-clock jump. The scheduler re-checks against
        // the new time, rings first 30 s late with missedLine(first) as the body, and rearms for
        // second.
        emit service.timer.clockChanged();
        const auto rung = m_server->waitForSummary(QStringLiteral("Alarm first"));
        QVERIFY(rung);
        QCOMPARE(rung->body, AlarmScheduler::missedLine(first));
        QCOMPARE(service.timer.armedAt, second.toMSecsSinceEpoch());

        // Set back again: nothing else rings, the second alarm keeps its deadline.
        now = kNow;
        // Moving the clock back rings nothing again: the count of "Alarm " summaries stays at one
        // and second stays pending.
        emit service.timer.clockChanged();
        QCOMPARE(service.timer.armedAt, second.toMSecsSinceEpoch());
        QCOMPARE(alarmState(*env.serviceStore(), QStringLiteral("second")), ServiceStore::ItemState::pending);
        QCOMPARE(m_server->count([](const QString &summary) { return summary.startsWith(QLatin1String("Alarm ")); }), 1);
    }

    void catchingUpArmsNewItemsAndNoticesRemovals()
    {
        TestEnvironment env;
        QDateTime now = kNow;
        Clock::setOverride([&] { return now; });
        Service service(env.serviceStore());
        QVERIFY(!service.scheduler.reload()); // the start-up scan, of an empty store
        QCOMPARE(service.timer.armedAt, -1);

        const QDateTime sooner = kNow.addSecs(3600), later = kNow.addSecs(7200);
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("later"), later)));
        // catchUp picks up rows added after the start-up scan; the timer follows each new earliest
        // deadline, first later and then sooner.
        QVERIFY(!service.scheduler.catchUp());
        QCOMPARE(service.timer.armedAt, later.toMSecsSinceEpoch());
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("sooner"), sooner)));
        QVERIFY(!service.scheduler.catchUp());
        QCOMPARE(service.timer.armedAt, sooner.toMSecsSinceEpoch());

        // One due now rings at once, on time; the timer keeps waiting for the next.
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("now"), kNow)));
        QVERIFY(!service.scheduler.catchUp());
        const auto rung = m_server->waitForSummary(QStringLiteral("Alarm now"));
        QVERIFY(rung);
        // An alarm due exactly at the current time rings with an empty body, unlike the clock jump
        // above, where the body is the missed line.
        QCOMPARE(rung->body, QString());
        QCOMPARE(service.timer.armedAt, sooner.toMSecsSinceEpoch());

        // Moved later, then removed: the deadline follows; the removed ringing one stops.
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("sooner"), later.addSecs(60))));
        QVERIFY(!service.scheduler.catchUp());
        QCOMPARE(service.timer.armedAt, later.toMSecsSinceEpoch());
        QVERIFY(env.serviceStore()->removeAlarm(AlarmKitCenter::stableUuidString(QStringLiteral("later"))));
        QVERIFY(env.serviceStore()->removeAlarm(AlarmKitCenter::stableUuidString(QStringLiteral("now"))));
        QVERIFY(!service.scheduler.catchUp());
        QCOMPARE(service.timer.armedAt, later.addSecs(60).toMSecsSinceEpoch());
        // "now" was still ringing when its row was removed, so catchUp closes its notification.
        // The close travels over D-Bus, hence the polled wait with a 15 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->closedByClient().contains(rung->id), 15000);
    }

    void theTimerFdFiresAtItsDeadline()
    {
        // The real timer-fd implementation; isValid is checked first because arming an invalid
        // timer would never fire.
        TimerFdWakeTimer timer;
        QVERIFY(timer.isValid());
        QSignalSpy fired(&timer, &WakeTimer::fired);
        // Arms 200 ms ahead in epoch milliseconds; the spy then waits up to 10 s for fired.
        timer.arm(QDateTime::currentMSecsSinceEpoch() + 200);
        QVERIFY(fired.wait(10000));
    }

    void collidingIdentifiersBothRing_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        // Each row is a pair of distinct strings that the test first asserts map to the same
        // stableUuid.
        QTest::newRow("swapped ends") << "axxxxxxxxxxxxxxxb" << "bxxxxxxxxxxxxxxxa";
        QTest::newRow("carried digits") << "10000000000000003" << "20000000000000002";
        QTest::newRow("trailing nul") << "a" << QStringLiteral("a") + QChar(0);
    }
    void collidingIdentifiersBothRing()
    {
        QFETCH(QString, one);
        QFETCH(QString, other);
        // Guard for the premise: if the two ids did not collide, the test would not reach the
        // collision case at all.
        QCOMPARE(AlarmKitCenter::stableUuid(one), AlarmKitCenter::stableUuid(other));
        TestEnvironment env;
        QVERIFY(env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName, int(AlarmAuthorizationState::authorized)));
        const QDateTime fireAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        const auto job = [&](const QString &id) {
            AlarmJob job;
            job.id = id;
            job.title = id == one ? QStringLiteral("Job one") : QStringLiteral("Job other");
            job.fireAt = fireAt;
            return job;
        };
        // Scheduled through the real service: the first job twice (a re-poll), the other once.
        for (const QString &id : {one, one, other}) {
            const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(job(id), std::nullopt));
            QVERIFY(scheduled && *scheduled && **scheduled);
        }
        QCOMPARE(env.serviceStore()->alarms()->size(), 2);

        // The clock is set 10 ms past fireAt, so a single reload finds both jobs due.
        Clock::setOverride([&] { return fireAt.addMSecs(10); });
        Service service(env.serviceStore());
        service.scheduler.reload();
        QVERIFY(m_server->waitForSummary(job(one).title));
        QVERIFY(m_server->waitForSummary(job(other).title));
        // Exactly two "Job " notices: neither colliding job hides the other, and the re-poll does
        // not ring twice.
        QCOMPARE(m_server->count([](const QString &summary) { return summary.startsWith(QLatin1String("Job ")); }), 2);
    }

    void anAnsweredAlarmScheduledAgainDoesNotRingTwice()
    {
        TestEnvironment env;
        // One second in the past, so the first reload rings at once.
        const QDateTime fireAt = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("job-7"), fireAt)));
        Service service(env.serviceStore());
        service.scheduler.reload();
        const auto rung = m_server->waitForSummary(QStringLiteral("Alarm job-7"));
        QVERIFY(rung);
        // Actions arrive as key and label pairs: stop/Stop, then secondary/Snooze from the
        // configured secondary button.
        QCOMPARE(rung->actions, QStringList({"stop", "Stop", "secondary", "Snooze"}));
        m_server->invokeAction(rung->id, QStringLiteral("stop"));
        QTRY_COMPARE(service.launcher.runs.size(), 1);
        // Answering stop runs the stored stop intent, with the alarm id taken from the intent's
        // parameters.
        QCOMPARE(service.launcher.runs.first(), QStringList({"perform-intent", "stop", "--alarm-id", "job-7"}));
        QTRY_COMPARE(alarmState(*env.serviceStore(), QStringLiteral("job-7")), ServiceStore::ItemState::done);

        // Polled again unchanged: stays answered. Moved by the bridge: rings again.
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("job-7"), fireAt)));
        service.scheduler.reload();
        QCOMPARE(alarmState(*env.serviceStore(), QStringLiteral("job-7")), ServiceStore::ItemState::done);
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("job-7"), fireAt.addMSecs(500))));
        service.scheduler.reload();
        QCOMPARE(alarmState(*env.serviceStore(), QStringLiteral("job-7")), ServiceStore::ItemState::ringing);
        QTRY_COMPARE(m_server->count([](const QString &summary) { return summary == QLatin1String("Alarm job-7"); }), 2);
        // The second ring is left unanswered, so the launcher still has only the first run.
        QCOMPARE(service.launcher.runs.size(), 1);
    }

    void afterTheRingLimitTheAlarmStaysAsMissed()
    {
        TestEnvironment env;
        const QDateTime fireAt = QDateTime::currentDateTimeUtc();
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("sleepy"), fireAt)));
        // The 300 ms ring limit makes the scheduler give up ringing almost at once.
        Service service(env.serviceStore(), std::chrono::milliseconds(300));
        service.scheduler.reload();
        const auto rung = m_server->waitForSummary(QStringLiteral("Alarm sleepy"));
        QVERIFY(rung);
        // The missed notice replaces the ringing one through replacesId, rather than appearing as
        // a second notice.
        const auto missed = m_server->waitFor([&](const auto &notice) { return notice.replacesId == rung->id; });
        QVERIFY(missed);
        QCOMPARE(missed->body, AlarmScheduler::missedLine(fireAt));
        QCOMPARE(missed->actions, rung->actions); // still answerable
        QCOMPARE(alarmState(*env.serviceStore(), QStringLiteral("sleepy")), ServiceStore::ItemState::missed);
        // Closing it answers nothing.
        m_server->close(rung->id, 2);
        // Closing a missed alarm moves it to done without launching any intent.
        QTRY_COMPARE(alarmState(*env.serviceStore(), QStringLiteral("sleepy")), ServiceStore::ItemState::done);
        QVERIFY(service.launcher.runs.isEmpty());
    }

    void notificationAnswers_data()
    {
        QTest::addColumn<QString>("action"); // empty: dismissed without an action
        QTest::addColumn<bool>("customDismiss");
        QTest::addColumn<QStringList>("expectedActions");
        QTest::addColumn<int>("raised");
        // Columns: the action invoked (empty means close), whether the category keeps its custom
        // dismiss option, the launcher actions expected in order, and the number of window raises.
        QTest::newRow("tap") << "default" << true << QStringList{"default"} << 0;
        QTest::newRow("action, then the server's own dismissal") << "snooze" << true << QStringList{"snooze"} << 0;
        QTest::newRow("foreground action") << "need_more_time" << true << QStringList{"need_more_time"} << 1;
        QTest::newRow("dismissal") << "" << true << QStringList{"dismiss"} << 0;
        QTest::newRow("dismissal without the option") << "" << false << QStringList{} << 0;
        // An action key never offered launches nothing of its own; only the dismissal that follows
        // is reported.
        QTest::newRow("an action never offered, then dismissed") << "format-disk" << true << QStringList{"dismiss"} << 0;
    }
    void notificationAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, customDismiss);
        QFETCH(QStringList, expectedActions);
        QFETCH(int, raised);
        TestEnvironment env;
        AlarmNotificationActions::registerCategories();
        // Clearing the first category's options models a category without custom dismissal, so a
        // plain close reports nothing.
        if (!customDismiss) {
            auto category = UNNotificationCategory::fromJson(env.serviceStore()->categories()->first());
            category.options = 0;
            QVERIFY(env.serviceStore()->replaceCategories({category.toJson()}));
        }
        UNNotificationRequest request;
        request.identifier = QStringLiteral("job-n");
        request.content.title = QStringLiteral("Fallback job-n");
        request.content.body = QStringLiteral("Get up");
        request.content.categoryIdentifier = QStringLiteral("VORLANE_ALARM");
        request.content.userInfo = QJsonObject{{"alarmId", "job-n"}};
        Service service(env.serviceStore());
        service.scheduler.reload(); // the start-up scan, which would mark anything past due as late
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Queued after the start-up scan with its times set to now, so the second reload shows it
        // with its own body.
        QVERIFY(env.serviceStore()->putNotification({request.identifier, request.toJson(), now, now,
                                                     ServiceStore::ItemState::pending}));
        service.scheduler.reload();
        const auto shown = m_server->waitForSummary(request.content.title);
        QVERIFY(shown);
        QCOMPARE(shown->body, QStringLiteral("Get up"));
        // The action list comes from the registered category's actions, followed by the default
        // action labelled Open.
        QCOMPARE(shown->actions, QStringList({"stop", "I'm awake", "snooze", "Snooze", "need_more_time",
                                              "Need more time", "default", "Open"}));
        // The server's dismissal comes last; once it has been handled, so has everything before it.
        QSignalSpy closed(&service.notifications, &DesktopNotifications::closed);
        if (action.isEmpty())
            m_server->close(shown->id, 2);
        else
            m_server->invokeAction(shown->id, action);
        // Waits for a close with reason 2. Per the comment above, every earlier answer has been
        // handled by the time it arrives.
        QTRY_VERIFY(std::any_of(closed.cbegin(), closed.cend(), [](const QList<QVariant> &args) {
            return args.at(1).toUInt() == 2;
        }));
        // One notification-response run for each expected action, each carrying the request's
        // userInfo serialised as compact JSON.
        QCOMPARE(service.launcher.runs.size(), expectedActions.size());
        for (qsizetype i = 0; i < expectedActions.size(); ++i)
            QCOMPARE(service.launcher.runs.at(i),
                     QStringList({"notification-response", "--action", expectedActions.at(i), "--user-info",
                                  "{\"alarmId\":\"job-n\"}"}));
        // Only the need_more_time row expects a window raise.
        QCOMPARE(service.launcher.raised, raised);
    }

    void answersFromAnyoneButTheServerAreIgnored()
    {
        TestEnvironment env;
        QVERIFY(env.serviceStore()->putAlarm(storedAlarm(QStringLiteral("job-p"), QDateTime::currentDateTimeUtc())));
        Service service(env.serviceStore());
        service.scheduler.reload();
        const auto rung = m_server->waitForSummary(QStringLiteral("Alarm job-p"));
        QVERIFY(rung);
        // Another program on the bus sends the same signal under the same path and interface.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // The forged signal uses the real notification id and the stop key; had it been accepted,
        // the first launcher run would be the stop intent.
        forged << rung->id << QStringLiteral("stop");
        QVERIFY(QDBusConnection::sessionBus().send(forged));
        // The real server's answer, sent after the forged one, is the one that counts.
        m_server->invokeAction(rung->id, QStringLiteral("secondary"));
        QTRY_COMPARE(service.launcher.runs.size(), 1);
        // Only the snooze intent runs, so the signal not sent by the fake server produced nothing.
        QCOMPARE(service.launcher.runs.first(), QStringList({"perform-intent", "snooze", "--alarm-id", "job-p"}));
    }

    void soundsAreFoundByBareNameOnly()
    {
        TestEnvironment env;
        QVERIFY(QDir().mkpath(Paths::userSoundsFolder()));
        QFile file(Paths::userSoundsFolder() + QStringLiteral("/vorlane-selected.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        // The user sounds folder must come first in the search list for the lookup to find the
        // test file there.
        QCOMPARE(Paths::soundSearchDirs().first(), Paths::userSoundsFolder());
        // A bare file name resolves to the absolute path of the file found.
        QCOMPARE(AlarmSound::locate(QStringLiteral("vorlane-selected.wav")), QFileInfo(file).absoluteFilePath());
        QVERIFY(AlarmSound::locate(QStringLiteral("missing.wav")).isEmpty());
        // A relative path with a folder part and the full path both return empty, so only bare
        // names resolve.
        QVERIFY(AlarmSound::locate(QStringLiteral("../Sounds/vorlane-selected.wav")).isEmpty());
        QVERIFY(AlarmSound::locate(file.fileName()).isEmpty());
    }

private:
    // Created in init and reset in cleanup, so each test function talks to its own server.
    std::unique_ptr<FakeNotificationServer> m_server;
};

// The scheduler tests need an event loop and D-Bus but no widgets.
QTEST_GUILESS_MAIN(AlarmSchedulerTest)
#include "tst_alarmscheduler.moc"
