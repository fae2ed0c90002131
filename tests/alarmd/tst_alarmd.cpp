/*
 * Tests the alarm daemon end to end on the test's session bus. init() gives each test a fresh
 * TestEnvironment and starts a loopback HTTP server whose origin is stored as the server URL. It
 * also sets the alarm authorization, registers the notification categories and starts a fake
 * notification server. The tests schedule system alarms and fallback notifications, answer or
 * close the notices, and check what reaches the bridge and which processes run under /proc. They
 * also check the error text when the daemon binary cannot run. cleanup() drops the environment
 * first, then the notification server, then the bridge and its recorded requests.
 */
#include "support/FakeNotificationServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include "alarmd/AlarmScheduler.h"
#include "bridge/Models.h"
#include "delivery/AlarmKitCenter.h"
#include "delivery/AlarmNotificationActions.h"
#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/Clock.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "settings/SettingsStore.h"

#include <QJsonDocument>
#include <QtTest>
#include <csignal>

using TestSupport::CannedResponse;
using TestSupport::FakeNotificationServer;
using TestSupport::LoopbackHttpServer;

// The alarm service end to end: the real daemon on the test's session bus, a stand-in notification
// server, the real `vorlane` runs it starts for the answers, and a loopback bridge receiving them.
namespace {
// The title "Wake up <id>" is the summary that waitForSummary matches. The fire time is inMs
// milliseconds from now, in UTC.
AlarmJob job(const QString &id, qint64 inMs)
{
    AlarmJob job;
    job.id = id;
    job.title = QStringLiteral("Wake up ") + id;
    job.fireAt = QDateTime::currentDateTimeUtc().addMSecs(inMs);
    return job;
}

// The same id serves as the request identifier and as `alarmId` in userInfo. The body is the fixed
// text "Time to get up".
UNNotificationRequest fallback(const QString &id)
{
    UNNotificationRequest request;
    request.identifier = id;
    request.content.title = QStringLiteral("Fallback ") + id;
    request.content.body = QStringLiteral("Time to get up");
    request.content.categoryIdentifier = QStringLiteral("VORLANE_ALARM");
    request.content.userInfo = QJsonObject{{"alarmId", id}};
    request.trigger.timeInterval = 1;
    return request;
}

// /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may itself hold spaces or parentheses.
QStringList statFields(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The last ')' is searched for because comm may itself hold ')'. For "42 (a) b) S 7 ..." the
    // fields are "a) b", "S", "7": comm, state and parent pid.
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (open < 0 || close < 0)
        return {};
    // close + 2 skips the ") " that follows comm.
    return QStringList{QString::fromUtf8(line.mid(open + 1, close - open - 1))}
           + QString::fromLatin1(line.mid(close + 2)).split(u' ');
}

// The sound players the service started: its children running the player program.
QList<uint> soundPlayersOf(uint service)
{
    QList<uint> players;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const uint pid = entry.toUInt(&numeric);
        const QStringList fields = numeric ? statFields(pid) : QStringList{};
        // Field 2 is the parent pid, so only direct children of the service count. The name must
        // start with "vorlane-alarm" but must not be the daemon's own name.
        if (fields.size() > 2 && fields.at(2).toUInt() == service
            && fields.at(0).startsWith(QLatin1String("vorlane-alarm")) && fields.at(0) != QLatin1String("vorlane-alarmd"))
            players.append(pid);
    }
    return players;
}

// Gone, or dead and only waiting to be reaped.
bool isRunning(uint pid)
{
    const QStringList fields = statFields(pid);
    // No fields means the process is gone. The state "Z" is a zombie, and both count as not
    // running.
    return fields.size() > 1 && fields.at(1) != QLatin1String("Z");
}

QString requestLine(const TestSupport::RecordedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QString line = QString::fromUtf8(request.path);
    if (body.contains(QStringLiteral("minutes")))
        line += QStringLiteral(" minutes=") + QString::number(body.value(QStringLiteral("minutes")).toInt());
    return line;
}
}

class AlarmDaemonTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // The bridge is started before its origin is stored as the server URL.
        QVERIFY(m_bridge.start());
        // Every request to the bridge is answered with an empty 204 unless a test sets another
        // response.
        m_bridge.setDefaultResponse(CannedResponse::empty(204));
        QVERIFY(UserDefaults::standard().set(SettingsStore::serverURLKey, m_bridge.origin()));
        QVERIFY(m_env->serviceStore()->setAuthorization(StoreAlarmManager::serviceName,
                                                        int(AlarmAuthorizationState::authorized)));
        AlarmNotificationActions::registerCategories();
        m_server = std::make_unique<FakeNotificationServer>();
        // init fails here if another notification server already holds the name.
        QVERIFY(m_server->start());
    }
    void cleanup()
    {
        m_env.reset(); // stops this test's daemon and any window it started
        m_server.reset();
        m_bridge.stop();
        // Clearing the recorded requests lets the next test count from zero.
        m_bridge.clearRequests();
    }

    void answersReachTheBridgeExactlyOnce()
    {
        // Two system alarms and three fallback notifications, each answered differently.
        const QList<AlarmJob> alarms{job(QStringLiteral("alarm-stop"), 1500), job(QStringLiteral("alarm-snooze"), 1500)};
        for (const AlarmJob &alarm : alarms) {
            const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(alarm, std::nullopt));
            QVERIFY(scheduled && *scheduled);
            QVERIFY2(**scheduled, "scheduled as a system alarm");
        }
        for (const QString &id : {QStringLiteral("note-tap"), QStringLiteral("note-more"), QStringLiteral("note-dismiss")}) {
            const auto added = TestSupport::run(UNUserNotificationCenter::current().add(fallback(id)));
            // The failure text is only read when a result came back holding an error.
            QVERIFY2(added && *added, added && !*added ? qPrintable(added->error().description) : "");
        }

        const auto stop = m_server->waitForSummary(alarms[0].title);
        const auto snooze = m_server->waitForSummary(alarms[1].title);
        QVERIFY(stop && snooze);
        for (const auto &[notice, alarm] : {std::pair{*stop, alarms[0]}, std::pair{*snooze, alarms[1]}}) {
            // Actions come as id/label pairs: "stop" is labelled Stop and "secondary" is labelled
            // Snooze.
            QCOMPARE(notice.actions, QStringList({"stop", "Stop", "secondary", "Snooze"}));
            // Under the desktop notification spec, urgency 2 is critical and `resident` keeps the
            // notice after an action. An expire timeout of 0 means it never expires.
            QCOMPARE(notice.hints.value("urgency").toInt(), 2);
            QCOMPARE(notice.hints.value("resident").toBool(), true);
            QCOMPARE(notice.expireTimeout, 0);
            QVERIFY2(notice.body.isEmpty(), qPrintable(notice.body)); // on time, not late
            // The notice must not be shown before the alarm's fire time.
            QVERIFY(notice.shownAtMs >= alarm.fireAt.toMSecsSinceEpoch());
        }
        const auto tap = m_server->waitForSummary(QStringLiteral("Fallback note-tap"));
        const auto more = m_server->waitForSummary(QStringLiteral("Fallback note-more"));
        const auto dismiss = m_server->waitForSummary(QStringLiteral("Fallback note-dismiss"));
        QVERIFY(tap && more && dismiss);

        m_server->invokeAction(stop->id, QStringLiteral("stop"));
        m_server->invokeAction(snooze->id, QStringLiteral("secondary"));
        m_server->invokeAction(tap->id, QStringLiteral("default"));
        m_server->invokeAction(more->id, QStringLiteral("need_more_time"));
        // In the desktop notification spec, close reason 2 means the user dismissed the notice.
        m_server->close(dismiss->id, 2);
        // Five answers are expected to give five bridge requests.
        QVERIFY(m_bridge.waitForRequests(5, 30000));

        // A last answer, given well after the others: any duplicate would have arrived before it.
        const auto sentinel = TestSupport::run(UNUserNotificationCenter::current().add(fallback(QStringLiteral("note-last"))));
        QVERIFY(sentinel && *sentinel);
        const auto last = m_server->waitForSummary(QStringLiteral("Fallback note-last"));
        QVERIFY(last);
        m_server->invokeAction(last->id, QStringLiteral("default"));
        // A sixth request means only the sentinel was added, so none of the first five was sent
        // twice.
        QVERIFY(m_bridge.waitForRequests(6, 30000));

        QStringList lines;
        for (const auto &request : m_bridge.requests())
            lines.append(requestLine(request));
        // Sorted, because the order in which the answers arrive is not fixed.
        lines.sort();
        // The expected mapping: stop becomes ack, secondary a 9-minute snooze, default ack,
        // need_more_time a 15-minute snooze, and a dismissal becomes clear.
        QCOMPARE(lines, QStringList({"/alarms/alarm-snooze/snooze minutes=9", "/alarms/alarm-stop/ack",
                                     "/alarms/note-dismiss/clear", "/alarms/note-last/ack",
                                     "/alarms/note-more/snooze minutes=15", "/alarms/note-tap/ack"}));
        // "need_more_time" brings the app to the front: with no window open, one is started.
        QTRY_VERIFY_WITH_TIMEOUT(TestEnvironment::appWindowPid() != 0, 30000);
    }

    void aKilledServiceLosesNothing()
    {
        const AlarmJob alarm = job(QStringLiteral("alarm-crash"), 2000);
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(alarm, std::nullopt));
        QVERIFY(scheduled && *scheduled && **scheduled);
        TestEnvironment::stopOwnerOf(AlarmServiceLink::serviceName(), SIGKILL);
        // A pid of 0 means no process owns the service name any more.
        QCOMPARE(TestEnvironment::alarmServicePid(), 0u);
        // Down through the alarm's time...
        QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc() > alarm.fireAt.addMSecs(1200); }, 10000));
        // No notice may appear while the daemon is down.
        QCOMPARE(m_server->count([&](const QString &summary) { return summary == alarm.title; }), 0);

        // ...and started again, as the next `vorlane` run (or the login) does: it rings, marked late.
        const auto started = TestSupport::run(AlarmServiceLink::ensureRunning());
        QVERIFY(started && *started);
        const auto rung = m_server->waitForSummary(alarm.title);
        QVERIFY(rung);
        // The body holds the missed-alarm line for the fire time, where an on-time alarm has an
        // empty body.
        QCOMPARE(rung->body, AlarmScheduler::missedLine(alarm.fireAt));
        // The stored item is marked ringing once the restarted daemon handles it.
        QCOMPARE(m_env->serviceStore()->alarms()->first().state, ServiceStore::ItemState::ringing);
    }

    void aKilledServiceTakesItsSoundWithIt()
    {
        // Nobody could silence a sound whose service is gone: it has to stop with the service.
        const AlarmJob alarm = job(QStringLiteral("alarm-orphan"), 800);
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(alarm, std::nullopt));
        QVERIFY(scheduled && *scheduled && **scheduled);
        QVERIFY(m_server->waitForSummary(alarm.title));
        const uint service = TestEnvironment::alarmServicePid();
        QVERIFY(service != 0);
        QList<uint> players;
        // `players` is assigned inside the predicate, so the list that ended the wait is kept for
        // the checks below.
        QVERIFY(QTest::qWaitFor([&] { return !(players = soundPlayersOf(service)).isEmpty(); }, 10000));
        TestEnvironment::stopOwnerOf(AlarmServiceLink::serviceName(), SIGKILL);
        // Each player found must leave, or be left only as a zombie, within 10 s of the kill.
        for (const uint player : players)
            QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(player), qPrintable(QStringLiteral("player %1 still runs").arg(player)), 10000);
    }

    void aBatchIsConfirmedOnlyOnceTheServiceHasItAll()
    {
        // Inside a batch only the first hand-over waits for the service; the batch's end must
        // still find out whether the service got everything, even one that died on the way.
        const AlarmJob first = job(QStringLiteral("batch-first"), 2500);
        const AlarmJob second = job(QStringLiteral("batch-second"), 2500);
        {
            AlarmServiceLink::HandOverBatch batch;
            const auto one = TestSupport::run(AlarmKitCenter::schedule(first, std::nullopt));
            QVERIFY(one && *one && **one);
            // Killed after the first hand-over, so the second finds no service.
            TestEnvironment::stopOwnerOf(AlarmServiceLink::serviceName(), SIGKILL);
            const auto two = TestSupport::run(AlarmKitCenter::schedule(second, std::nullopt));
            QVERIFY(two && *two && **two); // stored; not yet confirmed
            // finish() has to bring the service back and hand it the second alarm; the pid check
            // and both notices below confirm it.
            const auto armed = TestSupport::run(batch.finish());
            QVERIFY2(armed && *armed, armed && !*armed ? qPrintable(armed->error().description) : "");
        }
        QVERIFY(TestEnvironment::alarmServicePid() != 0);
        QVERIFY(m_server->waitForSummary(first.title));
        QVERIFY(m_server->waitForSummary(second.title));

        // A service that cannot come back fails the batch, though each item was stored.
        AlarmServiceLink::HandOverBatch batch;
        const auto three = TestSupport::run(AlarmKitCenter::schedule(job(QStringLiteral("batch-third"), 60000), std::nullopt));
        QVERIFY(three && *three && **three);
        TestEnvironment::stopOwnerOf(AlarmServiceLink::serviceName(), SIGKILL);
        const QByteArray previous = qgetenv("VORLANE_ALARMD_BINARY");
        // The daemon binary is pointed at a path that does not exist, so no restart can succeed.
        qputenv("VORLANE_ALARMD_BINARY", "/nonexistent/vorlane-alarmd");
        const auto four = TestSupport::run(AlarmKitCenter::schedule(job(QStringLiteral("batch-fourth"), 60000), std::nullopt));
        const auto armed = TestSupport::run(batch.finish());
        // Restored before any check, so a failing check cannot leave the bad binary for later
        // tests.
        qputenv("VORLANE_ALARMD_BINARY", previous);
        QVERIFY(four && *four && **four);
        // The fourth schedule reports success, but the batch as a whole fails.
        QVERIFY(armed && !*armed);
        QVERIFY2(armed->error().description.startsWith(QLatin1String("The alarm service could not be started: ")),
                 qPrintable(armed->error().description));
    }

    void withoutANotificationServerTheAlarmStillRings()
    {
        // With the notification server gone, the alarm still has to reach the ringing state within
        // 15 s.
        m_server.reset();
        const AlarmJob alarm = job(QStringLiteral("alarm-silent-desktop"), 1000);
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(alarm, std::nullopt));
        QVERIFY(scheduled && *scheduled && **scheduled);
        QTRY_COMPARE_WITH_TIMEOUT(m_env->serviceStore()->alarms()->first().state, ServiceStore::ItemState::ringing, 15000);
    }

    void aServiceThatCannotStartFailsTheSchedule_data()
    {
        QTest::addColumn<QByteArray>("binary");
        QTest::addColumn<QString>("why");
        // A missing binary cannot be run at all, while /bin/false runs and exits at once.
        QTest::newRow("missing") << QByteArray("/nonexistent/vorlane-alarmd") << QStringLiteral("could not be run.");
        // Told as soon as it ends, not after the wait for its name runs out.
        QTest::newRow("stops at once") << QByteArray("/bin/false") << QStringLiteral("stopped before it was ready.");
    }
    void aServiceThatCannotStartFailsTheSchedule()
    {
        QFETCH(QByteArray, binary);
        QFETCH(QString, why);
        const QByteArray previous = qgetenv("VORLANE_ALARMD_BINARY");
        qputenv("VORLANE_ALARMD_BINARY", binary);
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(job(QStringLiteral("alarm-nowhere"), 60000), std::nullopt));
        // The fallback notification goes through the same service and has to fail with the very
        // same error.
        const auto added = TestSupport::run(UNUserNotificationCenter::current().add(fallback(QStringLiteral("note-nowhere"))));
        // Restored before the checks, so a failure does not change the binary for the next rows or
        // tests.
        qputenv("VORLANE_ALARMD_BINARY", previous);
        QVERIFY(scheduled && !*scheduled);
        QVERIFY2(scheduled->error().description.startsWith(QLatin1String("The alarm service could not be started: ")),
                 qPrintable(scheduled->error().description));
        // The ending of the error text tells apart the two ways the start failed.
        QVERIFY2(scheduled->error().description.endsWith(why), qPrintable(scheduled->error().description));
        QVERIFY(added && !*added);
        QCOMPARE(added->error(), scheduled->error());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    LoopbackHttpServer m_bridge;
    std::unique_ptr<FakeNotificationServer> m_server;
};

// The tests run under QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(AlarmDaemonTest)
#include "tst_alarmd.moc"
