/*
 * Tests AlarmCenter's start-up state and how configure and refreshAuthorizationStatus read the
 * notification and alarm permission states kept in the environment's service store. Each test
 * builds a fresh TestEnvironment first and writes stored states through its service store. It then
 * runs the center's coroutines to completion with RUN_TASK before checking the exposed properties
 * and the signals caught by QSignalSpy. The status line is checked alongside, since neither
 * configure nor a refresh changes it.
 */
#include "core/AlarmCenter.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/OperatingSystem.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

class AlarmCenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newInstanceState()
    {
        TestEnvironment env;
        AlarmCenter center;
        QCOMPARE(center.notificationStatus(), UNAuthorizationStatus::notDetermined);
        QCOMPARE(center.alarmKitStatus(), QStringLiteral("unknown"));
        QVERIFY(center.scheduledAlarms().isEmpty());
        QCOMPARE(center.lastMessage(), QStringLiteral("No alarms scheduled"));
        QVERIFY(!center.isConfigured());
    }

    void configureReadsBothStates_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("storedAlarmState"); // -1: never decided
        QTest::addColumn<int>("storedNotificationState");
        QTest::addColumn<QString>("expectedAlarmKitStatus");
        // Below version 26 the alarm status reads "unavailable" whatever is stored; from 26.0 on,
        // stored values 1 and 2 show as "denied" and "authorized" and a missing one as
        // "notDetermined".
        QTest::newRow("below 26.0") << 25 << 9 << 2 << 2 << "unavailable";
        QTest::newRow("26.0 undecided") << 26 << 0 << -1 << 1 << "notDetermined";
        QTest::newRow("26.1 denied") << 26 << 1 << 1 << -1 << "denied";
        QTest::newRow("26.1 authorized") << 26 << 1 << 2 << 2 << "authorized";
    }

    void configureReadsBothStates()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, storedAlarmState);
        QFETCH(int, storedNotificationState);
        QFETCH(QString, expectedAlarmKitStatus);
        TestEnvironment env;
        // Set before configure so that configure sees this version when it chooses between
        // "unavailable" and the stored alarm state.
        OperatingSystem::setVersionOverride(OSVersion{major, minor});
        auto store = env.serviceStore();
        if (storedAlarmState >= 0)
            QVERIFY(store->setAuthorization(QStringLiteral("alarms"), storedAlarmState));
        if (storedNotificationState >= 0)
            QVERIFY(store->setAuthorization(QStringLiteral("notifications"), storedNotificationState));

        SettingsStore settings(UserDefaults::standard());
        AlarmCenter center;
        QSignalSpy messages(&center, &AlarmCenter::lastMessageChanged);
        RUN_TASK(center.configure(&settings));
        QVERIFY(center.isConfigured());
        QCOMPARE(center.settings(), &settings);
        QCOMPARE(center.alarmKitStatus(), expectedAlarmKitStatus);
        // A missing notification state counts as 0, so a row with -1 expects notDetermined;
        // otherwise the stored integer maps straight onto UNAuthorizationStatus, e.g. 2 is
        // authorized.
        QCOMPARE(int(center.notificationStatus()), qMax(storedNotificationState, 0));
        QCOMPARE(center.lastMessage(), QStringLiteral("No alarms scheduled"));
        // Reading both states never emits lastMessageChanged, not even once.
        QCOMPARE(messages.count(), 0);
    }

    // Shows that a second configure reads the store again, picking up states written after the
    // first one, and makes the new SettingsStore the one settings() returns.
    void configureAgainRereadsAndKeepsTheNewStore()
    {
        TestEnvironment env;
        SettingsStore first(UserDefaults::standard());
        SettingsStore second(UserDefaults::standard());
        AlarmCenter center;
        RUN_TASK(center.configure(&first));
        // With nothing stored yet, the alarm status reads notDetermined here.
        QCOMPARE(center.alarmKitStatus(), QStringLiteral("notDetermined"));
        QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("alarms"), 2));
        QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("notifications"), 2));
        RUN_TASK(center.configure(&second));
        QCOMPARE(center.settings(), &second);
        QCOMPARE(center.alarmKitStatus(), QStringLiteral("authorized"));
        QCOMPARE(center.notificationStatus(), UNAuthorizationStatus::authorized);
    }

    void refreshNeverWritesTheStatusLine()
    {
        TestEnvironment env;
        AlarmCenter center;
        // The line is set first so the test can tell whether the refresh overwrites it.
        center.setLastMessage(QStringLiteral("earlier line"));
        QVERIFY(env.serviceStore()->setAuthorization(QStringLiteral("notifications"), 1));
        QSignalSpy status(&center, &AlarmCenter::notificationStatusChanged);
        RUN_TASK(center.refreshAuthorizationStatus());
        QCOMPARE(center.notificationStatus(), UNAuthorizationStatus::denied);
        // The spy is attached after the stored state is written, so the one signal counted comes
        // from the refresh itself.
        QCOMPARE(status.count(), 1);
        QCOMPARE(center.lastMessage(), QStringLiteral("earlier line"));
    }
};

QTEST_GUILESS_MAIN(AlarmCenterTest)
#include "tst_alarmcenter.moc"
