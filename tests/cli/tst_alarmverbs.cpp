/*
 * Runs the command-line program as a child process through runVorlane and checks its stdout,
 * stderr, exit code and what it left in the service store. Each test builds a fresh
 * TestEnvironment. Tests that poll also start a LoopbackHttpServer with a canned /alarms/pending
 * reply and write its URL to the server URL setting. For permission prompts, a pseudo-terminal
 * holding a prepared answer becomes the child's stdin. Stored alarms and notifications are read
 * back from env.serviceStore() after the run.
 */
#include "bridge/BridgeCoding.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;

class AlarmVerbsTest : public QObject
{
    Q_OBJECT

    static AlarmJob job(const QString &id)
    {
        // fireAt is an hour ahead of now so the job is still in the future when poll schedules it.
        // The id goes into the title so that jobs stay distinct.
        return AlarmJob{id, AlarmJob::Kind::routineOverdue, AlarmJob::Severity::loud, QStringLiteral("T ") + id,
                        QStringLiteral("M"), QDateTime::currentDateTimeUtc().addSecs(3600), false, true, std::nullopt};
    }

private Q_SLOTS:
    void pollPrintsTheOutcomeAndExitsByIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("three jobs") << 200 << 3 << QByteArray("Scheduled 3 alarm(s)\n") << 0;
        QTest::newRow("none") << 200 << 0 << QByteArray("No pending alarms\n") << 0;
        // A 503 reply must produce a single failure line and exit code 1.
        QTest::newRow("server error") << 503 << 0
                                      << QByteArray("Poll failed: The Vorlane server returned an invalid response.\n") << 1;
    }

    void pollPrintsTheOutcomeAndExitsByIt()
    {
        QFETCH(int, status);
        QFETCH(int, jobs);
        QFETCH(QByteArray, line);
        QFETCH(int, exitCode);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        QList<AlarmJob> list;
        for (int i = 0; i < jobs; ++i)
            list.append(job(QStringLiteral("job-%1").arg(i)));
        // The body is the encoded list, an empty array for the "none" and error rows.
        bridge.setResponse("/alarms/pending", CannedResponse::json(status, *BridgeCoding::encode(list)));
        UserDefaults::standard().set(SettingsStore::serverURLKey, bridge.url().toString());

        const VorlaneRun run = runVorlane({QStringLiteral("poll")}, env.processEnvironment());
        QCOMPARE(run.out, line);
        QCOMPARE(run.exitCode, exitCode);
        // Exactly one request: the poll reached this server and did not retry, even after the 503.
        QCOMPARE(bridge.requestCount(), 1);
        // Every scheduled job ends up either as a notification or as an alarm, so the two counts
        // together equal the job count, which is zero on failure.
        QCOMPARE(env.serviceStore()->notifications()->size() + env.serviceStore()->alarms()->size(), qsizetype(jobs));
    }

    void aJobFieldQuotedInAnErrorStaysOnOneLine()
    {
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        // Starts from a valid job so that only the kind value makes decoding fail.
        QJsonObject hostile = *BridgeCoding::toJSON(job(QStringLiteral("job-1")));
        // The kind holds escape and bell control characters, a newline and a copy of the success
        // line.
        hostile.insert(QStringLiteral("kind"), QStringLiteral("\x1b[2J\x1b]0;pwned\x07\nScheduled 1 alarm(s)"));
        bridge.setResponse("/alarms/pending",
                           CannedResponse::json(200, QJsonDocument(QJsonArray{hostile}).toJson(QJsonDocument::Compact)));
        UserDefaults::standard().set(SettingsStore::serverURLKey, bridge.url().toString());

        const VorlaneRun run = runVorlane({QStringLiteral("poll")}, env.processEnvironment());
        QVERIFY2(run.out.startsWith("Poll failed: "), run.out.constData());
        // The error quotes the bad value with control characters and newline written as visible
        // escapes.
        QVERIFY2(run.out.contains("\\x1B[2J\\x1B]0;pwned\\x07\\nScheduled 1 alarm(s)"), run.out.constData());
        // One newline only, the line terminator, so the copied success text cannot appear as a
        // line of its own.
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY(!run.out.contains('\x1b') && !run.out.contains('\x07'));
        QCOMPARE(run.exitCode, 1);
    }

    void onATerminalSchedulingAsksForTheAlarmPermission_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("state");
        // state is the stored alarm authorization: these rows expect 2 after a yes and 1 after a
        // no.
        QTest::newRow("test alarm, allowed") << QStringList{"test-alarm", "loud"} << QByteArray("y\n")
                                             << QByteArray("Real AlarmKit alarm scheduled with automatic bundled sound\n") << 2;
        QTest::newRow("test alarm, refused")
            << QStringList{"test-alarm", "normal"} << QByteArray("n\n")
            << QByteArray("AlarmKit unavailable; scheduled notification fallback with automatic bundled sound\n") << 1;
        // "yes" is accepted as well as "y".
        QTest::newRow("poll, allowed") << QStringList{"poll"} << QByteArray("yes\n") << QByteArray("Scheduled 1 alarm(s)\n") << 2;
    }

    void onATerminalSchedulingAsksForTheAlarmPermission()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, out);
        QFETCH(int, state);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse("/alarms/pending", CannedResponse::json(200, *BridgeCoding::encode(QList<AlarmJob>{job("job-1")})));
        UserDefaults::standard().set(SettingsStore::serverURLKey, bridge.url().toString());

        // Opens the master side of a pseudo-terminal. ptsname gives the slave path that becomes
        // the child's stdin, so the child sees a terminal.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
        // Closes the master on every exit path, including early returns from QVERIFY and QCOMPARE.
        const auto closeTerminal = qScopeGuard([terminal] { ::close(terminal); });
        // The answer is written before the child starts, so it is already waiting when the child
        // reads the prompt's reply.
        QCOMPARE(::write(terminal, answer.constData(), size_t(answer.size())), ssize_t(answer.size()));
        const VorlaneRun run = runVorlaneWithStdin(arguments, env.processEnvironment(), QString::fromLocal8Bit(ptsname(terminal)));
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, 0);
        // The question goes to stderr, leaving stdout for the outcome line alone.
        QVERIFY2(run.err.contains("schedule alarms"), run.err.constData()); // the question
        QCOMPARE(*env.serviceStore()->authorization(QStringLiteral("alarms")), std::optional<int>(state));
        // Only an allowed permission leaves a stored alarm; a refusal falls back to a
        // notification.
        QCOMPARE(env.serviceStore()->alarms()->size(), state == 2 ? 1 : 0);
    }

    void withoutATerminalSchedulingSaysThePermissionIsUndecided()
    {
        TestEnvironment env;
        // stdin is not a terminal here, so no question is asked.
        const VorlaneRun run = runVorlane({"test-alarm", "normal"}, env.processEnvironment());
        QCOMPARE(run.out, QByteArray("AlarmKit unavailable; scheduled notification fallback with automatic bundled sound\n"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("alarm permission is still undecided"), run.err.constData());
        // The authorization stays unset, an empty optional, rather than being recorded as refused.
        QCOMPARE(*env.serviceStore()->authorization(QStringLiteral("alarms")), std::optional<int>());
    }

    void alarmsListsWhatTheServiceHoldsSoonestFirst()
    {
        TestEnvironment env;
        const VorlaneRun empty = runVorlane({QStringLiteral("alarms")}, env.processEnvironment());
        QCOMPARE(empty.out, QByteArray("No alarms pending\n"));
        QCOMPARE(empty.exitCode, 0);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Stores an alarm whose id, owner and title are all the given title. It then looks that
        // alarm up by title to get its slot and sets its state.
        const auto alarm = [&](const QString &title, const QDateTime &at, ServiceStore::ItemState state) {
            AlarmConfiguration configuration;
            configuration.fixedSchedule = at;
            configuration.attributes.presentation.alert.title = title;
            ServiceStore::ScheduledAlarm stored;
            stored.id = title;
            stored.owner = title;
            stored.fireAt = at;
            stored.configuration = configuration.toJson();
            stored.scheduledAt = now;
            QVERIFY(env.serviceStore()->putAlarm(stored));
            QVERIFY(env.serviceStore()->setAlarmState(env.serviceStore()->alarm(title)->value().slot, at, state));
        };
        alarm(QStringLiteral("Gym"), now.addSecs(7200), ServiceStore::ItemState::pending);
        alarm(QStringLiteral("Overslept"), now.addSecs(-600), ServiceStore::ItemState::missed);
        // A done alarm is not listed in the output below.
        alarm(QStringLiteral("Answered"), now.addSecs(-300), ServiceStore::ItemState::done);
        UNNotificationRequest request;
        request.identifier = QStringLiteral("n1");
        // The embedded newline must be printed escaped, as \n.
        request.content.title = QStringLiteral("Stand\nup");
        QVERIFY(env.serviceStore()->putNotification({request.identifier, request.toJson(), now.addSecs(3600), now,
                                                     ServiceStore::ItemState::pending}));

        const VorlaneRun run = runVorlane({QStringLiteral("alarms")}, env.processEnvironment());
        QCOMPARE(run.exitCode, 0);
        const auto local = [](const QDateTime &at) {
            return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        };
        // Rows are sorted by fire time (-600 s, +3600 s, +7200 s), with times shown to the second
        // in local time and fields separated by two spaces.
        QCOMPARE(run.out, local(now.addSecs(-600)) + "  missed  alarm  Overslept\n"
                              + local(now.addSecs(3600)) + "  pending  notification  Stand\\nup\n"
                              + local(now.addSecs(7200)) + "  pending  alarm  Gym\n");
    }

    void testAlarmAndSoundModeVerbs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("test normal") << QStringList{"test-alarm", "normal"} << 0
                                     << QByteArray("AlarmKit unavailable; scheduled notification fallback with automatic bundled sound\n");
        // urgent is not accepted for test-alarm: exit 2 and nothing on stdout.
        QTest::newRow("test urgent is no choice") << QStringList{"test-alarm", "urgent"} << 2 << QByteArray();
        // custom can be selected even though no sound has been imported.
        QTest::newRow("mode custom") << QStringList{"sound", "mode", "custom"} << 0
                                     << QByteArray("Selected: Custom not imported yet\n");
        QTest::newRow("mode loud") << QStringList{"sound", "mode", "bundledLoud"} << 0 << QByteArray("Selected: Bundled loud\n");
        // Mode names are case sensitive.
        QTest::newRow("mode wrong case") << QStringList{"sound", "mode", "Automatic"} << 2 << QByteArray();
    }

    void testAlarmAndSoundModeVerbs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        TestEnvironment env;
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
    }

    void soundModeIsKeptForTheNextStart()
    {
        TestEnvironment env;
        QCOMPARE(runVorlane({"sound", "mode", "bundledNormal"}, env.processEnvironment()).exitCode, 0);
        const VorlaneRun status = runVorlane({"status"}, env.processEnvironment());
        // A second process reports the mode chosen by the first.
        QVERIFY2(status.out.contains("Selected: Bundled normal\n"), status.out.constData());
        // Reopening the defaults makes the check read the stored value rather than an in-memory
        // copy.
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundModeKey), QStringLiteral("bundledNormal"));
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(AlarmVerbsTest)
#include "tst_alarmverbs.moc"
