/*
 * Drives the alarm and notification services with values just past what they keep, then checks
 * each refusal's exact text and that nothing landed in the service store. Each data function
 * supplies one input per row. Each test function builds a fresh TestEnvironment for its row and
 * grants alarm permission first, so the limit under test is the only remaining reason to refuse.
 * It then reads the store back afterwards.
 */
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include "bridge/BridgeCoding.h"
#include "bridge/Models.h"
#include "delivery/AlarmKitCenter.h"
#include "platform/AlarmManager.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"

#include <QJsonArray>
#include <QtTest>

// What the alarm and notification services refuse to keep: times the wake timer or the store
// cannot hold and items larger than the service keeps. Each refusal names the problem and leaves
// nothing stored.
class ServiceLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void alarmTimesTheServiceCannotKeepAreRefused_data()
    {
        QTest::addColumn<QString>("fireAt");
        QTest::addColumn<bool>("kept");
        // An offset of -23:59 puts UTC 23 h 59 min after the written time, so the last second of
        // 9999 falls late on the first day of the following year.
        QTest::newRow("after 9999 in UTC") << "9999-12-31T23:59:59-23:59" << false;
        // An offset of +01:00 puts UTC an hour earlier, so the first instant of year 1 becomes the
        // last hour before year 1.
        QTest::newRow("before year 1 in UTC") << "0001-01-01T00:00:00+01:00" << false;
        // This is one second below the lower edge; the next row sits exactly on the upper edge and
        // is kept.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59Z" << false;
        QTest::newRow("the last keepable second") << "9999-12-31T23:59:59Z" << true;
    }
    void alarmTimesTheServiceCannotKeepAreRefused()
    {
        QFETCH(QString, fireAt);
        QFETCH(bool, kept);
        TestEnvironment env;
        QVERIFY(env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName,
                                                     int(AlarmAuthorizationState::authorized)));
        // Through the bridge's own date form, as a polled job arrives.
        const QByteArray json = QStringLiteral(R"([{"id":"far","kind":"test","severity":"normal","title":"T",)"
                                               R"("message":"M","fireAt":"%1","hiddenBufferApplied":false,)"
                                               R"("requiresAcknowledgement":false}])").arg(fireAt).toUtf8();
        // Decoding through the bridge's JSON proves the offset forms parse at all, so a refusal
        // below comes from the service and not from the decoder.
        const auto jobs = BridgeCoding::decode<QList<AlarmJob>>(json);
        QVERIFY2(jobs, "the bridge's date form is accepted");
        // The outer check is that the task finished at all; the dereferenced value is the
        // scheduling outcome itself.
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(jobs->first(), std::nullopt));
        QVERIFY(scheduled);
        if (kept) {
            QVERIFY2(*scheduled, qPrintable(scheduled->error().description));
            const auto stored = env.serviceStore()->alarms();
            QCOMPARE(stored->size(), 1);
            // The stored schedule must be the same instant the job asked for.
            QCOMPARE(AlarmConfiguration::fromJson(stored->first().configuration).fixedSchedule,
                     jobs->first().fireAt.toUTC());
            return;
        }
        QVERIFY(!*scheduled);
        QCOMPARE(scheduled->error().description,
                 QStringLiteral("The alarm service cannot keep this alarm's time: alarms must fall between "
                                "1970-01-01 and 9999-12-31 (UTC)."));
        QVERIFY(env.serviceStore()->alarms()->isEmpty());
    }

    void oversizedItemsAreRefusedNotCut_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        const QString alarmTooLarge = QStringLiteral("The alarm carries more data than the alarm service keeps "
                                                     "(4096 bytes of metadata, 16384 in all).");
        const QString notificationTooLarge = QStringLiteral(
            "The notification is larger than the notification service keeps (identifier and title 1000 "
            "characters, body 4000, user info 4096 bytes).");
        QTest::newRow("alarm title") << "alarm title"
                                     << "The alarm's title is longer than the alarm service keeps (1000 characters).";
        QTest::newRow("alarm metadata") << "alarm metadata" << alarmTooLarge;
        QTest::newRow("notification identifier") << "notification identifier" << notificationTooLarge;
        QTest::newRow("notification title") << "notification title" << notificationTooLarge;
        QTest::newRow("notification body") << "notification body" << notificationTooLarge;
        QTest::newRow("notification user info") << "notification user info" << notificationTooLarge;
        QTest::newRow("notification interval of ages") << "notification interval" << QStringLiteral(
            "The notification service cannot keep a delivery time after 9999-12-31 (UTC).");
    }
    void oversizedItemsAreRefusedNotCut()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        TestEnvironment env;
        QVERIFY(env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName,
                                                     int(AlarmAuthorizationState::authorized)));
        // 5000 characters is past every limit tested here. left(1001) and left(4001) take exactly
        // one character past the 1000- and 4000-character limits, so each row trips only one
        // limit.
        const QString tooLong(5000, u'x');
        std::optional<Result<void>> outcome;
        if (what.startsWith(QLatin1String("alarm"))) {
            AlarmConfiguration configuration;
            // An hour ahead keeps the alarm's time inside the kept range, so only the size under
            // test can cause the refusal.
            configuration.fixedSchedule = QDateTime::currentDateTimeUtc().addSecs(3600);
            configuration.attributes.presentation.alert.title =
                what == QLatin1String("alarm title") ? tooLong.left(1001) : QStringLiteral("T");
            if (what == QLatin1String("alarm metadata"))
                configuration.attributes.metadata = QJsonObject{{"vorlaneId", "x"}, {"blob", tooLong}};
            outcome = TestSupport::run(AlarmManager::shared().schedule(QUuid::createUuid(), configuration));
        } else {
            UNNotificationRequest request;
            // A field is oversized only when the row's name ends with it; the other fields stay
            // one or two characters long so they pass.
            request.identifier = what.endsWith(QLatin1String("identifier")) ? tooLong.left(1001) : QStringLiteral("n");
            request.content.title = what.endsWith(QLatin1String("title")) ? tooLong.left(1001) : QStringLiteral("T");
            request.content.body = what.endsWith(QLatin1String("body")) ? tooLong.left(4001) : QStringLiteral("B");
            if (what.endsWith(QLatin1String("user info")))
                request.content.userInfo = QJsonObject{{"alarmId", tooLong}};
            // 1e15 seconds is about 31.7 million years from now, far past 9999. 60 seconds is the
            // ordinary interval used by every other row.
            request.trigger.timeInterval = what.endsWith(QLatin1String("interval")) ? 1e15 : 60;
            outcome = TestSupport::run(UNUserNotificationCenter::current().add(request));
        }
        // Both checks ask for a task that finished and failed.
        QVERIFY(outcome && !*outcome);
        QCOMPARE((*outcome).error().description, expected);
        // Both tables are checked whatever the row, so a refused alarm cannot have left a
        // notification behind, nor the reverse.
        QVERIFY(env.serviceStore()->alarms()->isEmpty());
        QVERIFY(env.serviceStore()->notifications()->isEmpty());
    }
};

QTEST_GUILESS_MAIN(ServiceLimitsTest)
#include "tst_servicelimits.moc"
