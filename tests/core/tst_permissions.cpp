/*
 * Tests how permission requests for notifications, alarms and Screen Time turn a prompter's answer
 * into stored decisions, status values and status lines. Each test installs a RecordingPrompter
 * through PermissionPrompter::setCurrent. It answers with a fixed optional bool and records each
 * service it was asked about; an empty answer means nobody could be asked. A stored decision is
 * answered again without asking, while an empty answer stores nothing. Broken and repaired service
 * stores show how unreadable states surface as permissionProblem and clear with the next request
 * that works, and the last test drives DialogPermissionPrompter over an active window.
 */
#include "core/AlarmCenter.h"
#include "screen/DialogPermissionPrompter.h"
#include "core/ScreenTimeCenter.h"
#include "platform/AlarmManager.h"
#include "platform/OperatingSystem.h"
#include "platform/ServiceStore.h"
#include "support/RecordingPrompter.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Service names as the prompter records them in askedFor and as the service store keys its
// decisions.
const QString kNotifications = QStringLiteral("notifications");
const QString kAlarms = QStringLiteral("alarms");
const QString kScreenTime = QStringLiteral("screenTime");

// Code 1 allows, any other non-negative code refuses (2 would also give false), and a negative
// code gives an empty answer.
std::optional<bool> answerFrom(int code) // -1: nobody there
{
    return code < 0 ? std::nullopt : std::optional<bool>(code == 1);
}
}

class PermissionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenTimeRequestAndCapability_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("capability");
        QTest::addColumn<bool>("askedAgain");
        // askedAgain is true only for the row where nobody could be asked, because only then was
        // no decision stored.
        QTest::newRow("allowed") << 1 << "Screen Time authorized" << "recent_summary" << false;
        QTest::newRow("refused") << 0 << "Screen Time authorization failed: Screen Time access was not allowed."
                                 << "none" << false;
        QTest::newRow("nobody to ask")
            << -1 << "Screen Time authorization failed: Nobody could be asked to allow Screen Time access." << "none"
            << true;
    }

    void screenTimeRequestAndCapability()
    {
        QFETCH(int, answer);
        QFETCH(QString, line);
        QFETCH(QString, capability);
        QFETCH(bool, askedAgain);
        TestEnvironment env;
        // Before any request, the capability reads "none".
        QCOMPARE(TestSupport::run(ScreenTimeCenter::currentCapability()), std::optional(Result<QString>(QStringLiteral("none"))));

        auto first = std::make_shared<RecordingPrompter>(answerFrom(answer));
        PermissionPrompter::setCurrent(first);
        QCOMPARE(TestSupport::run(ScreenTimeCenter::requestAuthorization()), std::optional(line));
        QCOMPARE(first->askedFor, QStringList{kScreenTime});
        // Only an allowed answer raises the capability to "recent_summary"; a refusal or an empty
        // answer leaves "none".
        QCOMPARE(TestSupport::run(ScreenTimeCenter::currentCapability()), std::optional(Result<QString>(capability)));

        // A made decision is answered again, whatever a new prompt would have said.
        auto second = std::make_shared<RecordingPrompter>(answer == 1 ? false : true);
        PermissionPrompter::setCurrent(second);
        const auto again = TestSupport::run(ScreenTimeCenter::requestAuthorization());
        // A stored decision means the second prompter is never consulted. With nothing stored it
        // is asked once, and since it answers differently the line is compared only when no new
        // question was asked.
        QCOMPARE(second->askedFor.size(), askedAgain ? 1 : 0);
        if (!askedAgain)
            QCOMPARE(again, std::optional(line));
    }

    void notificationRequestLinesAndStatus_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<UNAuthorizationStatus>("status");
        QTest::addColumn<QString>("line");
        // Granting or refusing each stores a decision, so a second request below must not ask
        // again.
        QTest::newRow("granted") << 1 << UNAuthorizationStatus::authorized << "Notification permission granted";
        QTest::newRow("refused") << 0 << UNAuthorizationStatus::denied << "Notification permission denied";
    }

    void notificationRequestLinesAndStatus()
    {
        QFETCH(int, answer);
        QFETCH(UNAuthorizationStatus, status);
        QFETCH(QString, line);
        TestEnvironment env;
        AlarmCenter center;
        auto first = std::make_shared<RecordingPrompter>(answerFrom(answer));
        PermissionPrompter::setCurrent(first);

        RUN_TASK(center.requestNotificationPermission());
        QCOMPARE(first->askedFor, QStringList{kNotifications});
        QCOMPARE(center.notificationStatus(), status);
        QCOMPARE(center.lastMessage(), line);

        // The second prompter would answer the other way, so an unchanged status proves the stored
        // decision was reused.
        auto second = std::make_shared<RecordingPrompter>(answer != 1);
        PermissionPrompter::setCurrent(second);
        // Overwriting the line shows that a repeat request writes its line again rather than
        // leaving whatever was there.
        center.setLastMessage(QStringLiteral("something else"));
        RUN_TASK(center.requestNotificationPermission());
        QVERIFY(second->askedFor.isEmpty());
        QCOMPARE(center.lastMessage(), line);
        QCOMPARE(center.notificationStatus(), status);
    }

    // Checks that a request failing on a store that cannot be opened writes a failure line
    // carrying the store's reason. It also checks that the status read earlier is kept and no
    // status change is emitted.
    void aFailedNotificationRequestKeepsTheStatus()
    {
        TestEnvironment env;
        QVERIFY(env.serviceStore()->setAuthorization(kNotifications, int(UNAuthorizationStatus::authorized)));
        AlarmCenter center;
        // Reading the stored authorized state first gives the status that the failed request must
        // keep.
        RUN_TASK(center.refreshAuthorizationStatus());
        // A service whose store cannot be opened fails every request, saying why.
        const QString why = env.breakServiceStore();
        // The spy starts after the store is broken, so any change it counts would come from the
        // failed request.
        QSignalSpy status(&center, &AlarmCenter::notificationStatusChanged);

        RUN_TASK(center.requestNotificationPermission());
        QCOMPARE(center.lastMessage(), QStringLiteral("Notification permission failed: ") + why);
        QCOMPARE(status.count(), 0);
        QCOMPARE(center.notificationStatus(), UNAuthorizationStatus::authorized);
    }

    void aRequestThatWorksReadsAgainWhatCouldNotBeRead_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<UNAuthorizationStatus>("notificationStatus");
        QTest::addColumn<QString>("alarmKitStatus");
        // After a notification request the alarm status is read afresh as notDetermined; after an
        // alarm request the alarm status is the request's line and the notification state, read
        // again, is notDetermined.
        QTest::newRow("notifications") << kNotifications << UNAuthorizationStatus::authorized << "notDetermined";
        QTest::newRow("alarms") << kAlarms << UNAuthorizationStatus::notDetermined << "AlarmKit authorized";
    }

    void aRequestThatWorksReadsAgainWhatCouldNotBeRead()
    {
        QFETCH(QString, requested);
        QFETCH(UNAuthorizationStatus, notificationStatus);
        QFETCH(QString, alarmKitStatus);
        TestEnvironment env;
        // Version 26.0 makes the alarm status come from the store instead of reading unavailable.
        OperatingSystem::setVersionOverride(OSVersion{26, 0});
        const QString why = env.breakServiceStore();
        AlarmCenter center;
        RUN_TASK(center.refreshAuthorizationStatus());
        QCOMPARE(center.permissionProblem(), why);
        // While the store is broken, the refresh leaves the notification status marked unread and
        // reports the store's reason as the problem.
        QVERIFY(!center.isNotificationStatusRead());

        env.repairServiceStore();
        PermissionPrompter::setCurrent(std::make_shared<RecordingPrompter>(true));
        // Attached after the failed refresh, so the single change counted is the clearing of the
        // problem.
        QSignalSpy problems(&center, &AlarmCenter::permissionProblemChanged);
        if (requested == kNotifications)
            RUN_TASK(center.requestNotificationPermission());
        else
            RUN_TASK(center.requestAlarmKitPermission());
        // Whichever permission was requested, once the store works the center reads both states
        // again, so the problem clears and the notification status counts as read.
        QCOMPARE(center.permissionProblem(), QString());
        QCOMPARE(problems.count(), 1);
        QVERIFY(center.isNotificationStatusRead());
        QCOMPARE(center.notificationStatus(), notificationStatus);
        QCOMPARE(center.alarmKitStatus(), alarmKitStatus);
    }

    void theAlarmRequestLineIsAlsoTheStatus_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("line");
        // Below major version 26 the request yields the unavailable line, even though the prompter
        // would allow.
        QTest::newRow("before 26") << 25 << 1 << "AlarmKit unavailable. Requires iOS 26 SDK/device support.";
        QTest::newRow("allowed") << 26 << 1 << "AlarmKit authorized";
        QTest::newRow("refused") << 26 << 0 << "AlarmKit denied";
    }

    void theAlarmRequestLineIsAlsoTheStatus()
    {
        QFETCH(int, major);
        QFETCH(int, answer);
        QFETCH(QString, line);
        TestEnvironment env;
        OperatingSystem::setVersionOverride(OSVersion{major, 1});
        PermissionPrompter::setCurrent(std::make_shared<RecordingPrompter>(answerFrom(answer)));
        AlarmCenter center;
        QSignalSpy status(&center, &AlarmCenter::alarmKitStatusChanged);
        RUN_TASK(center.requestAlarmKitPermission());
        // The alarm status takes the whole request line, prefix included, unlike the bare values
        // that configure reads.
        QCOMPARE(center.alarmKitStatus(), line);
        QCOMPARE(center.lastMessage(), line);
        // Each request emits exactly one alarm status change.
        QCOMPARE(status.count(), 1);
    }

    // Shows that an empty answer leaves every service undecided. Each service is asked in turn and
    // the alarm status reads "AlarmKit notDetermined". No decision is written to the store, and a
    // later notification request fails with a nobody-to-ask line.
    void withNobodyToAskNothingIsDecided()
    {
        TestEnvironment env;
        auto prompter = std::make_shared<RecordingPrompter>(std::nullopt);
        PermissionPrompter::setCurrent(prompter);
        AlarmCenter center;
        RUN_TASK(center.requestNotificationPermission());
        RUN_TASK(center.requestAlarmKitPermission());
        TestSupport::run(ScreenTimeCenter::requestAuthorization());

        QCOMPARE(prompter->askedFor, (QStringList{kNotifications, kAlarms, kScreenTime}));
        QCOMPARE(center.notificationStatus(), UNAuthorizationStatus::notDetermined);
        QCOMPARE(center.alarmKitStatus(), QStringLiteral("AlarmKit notDetermined"));
        RUN_TASK(center.requestNotificationPermission());
        QCOMPARE(center.lastMessage(),
                 QStringLiteral("Notification permission failed: Nobody could be asked to allow notifications."));
        // The dereferenced read must succeed and hold an empty optional for each service, meaning
        // nothing was stored.
        for (const QString &service : {kNotifications, kAlarms, kScreenTime})
            QCOMPARE(*env.serviceStore()->authorization(service), std::optional<int>());
    }

    void theDialogAsksOverTheActiveWindow_data()
    {
        QTest::addColumn<QString>("how"); // a button's text, "Escape", or "close window"
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("allow") << DialogPermissionPrompter::allowText << std::optional<bool>(true);
        QTest::newRow("don't allow") << DialogPermissionPrompter::denyText << std::optional<bool>(false);
        QTest::newRow("escape") << "Escape" << std::optional<bool>(false);
        // Destroying the window while the box is up must give an empty answer, the same as when
        // nobody can be asked.
        QTest::newRow("window goes away") << "close window" << std::optional<bool>();
    }

    void theDialogAsksOverTheActiveWindow()
    {
        QFETCH(QString, how);
        QFETCH(std::optional<bool>, answer);
        auto window = std::make_unique<QWidget>();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        DialogPermissionPrompter prompter;
        const QString question = QStringLiteral("Allow Vorlane to do the thing?");
        // Once ask returns, the box already exists as a child of the active window, before the
        // task is run below.
        QCoro::Task<std::optional<bool>> asking = prompter.ask(kNotifications, question);
        auto *box = window->findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), question);
        QTRY_VERIFY(box->isVisible());

        if (how == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (how == QLatin1String("close window")) {
            // Resetting the unique_ptr deletes the window and, as a Qt child, the box with it.
            window.reset();
        } else {
            QPushButton *button = nullptr;
            // Buttons are matched by their text, which in the data rows is the prompter's allow or
            // deny text.
            for (QAbstractButton *candidate : box->buttons())
                if (candidate->text() == how)
                    button = qobject_cast<QPushButton *>(candidate);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        TestSupport::TaskOutcome outcome;
        // outcome collects an error text if the task fails; an empty one means it finished
        // normally.
        const auto result = TestSupport::run(std::move(asking), &outcome);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        // The outer optional is the run's result, the inner one the prompter's answer.
        QCOMPARE(result, std::optional<std::optional<bool>>(answer));
    }
};

QTEST_MAIN(PermissionsTest)
#include "tst_permissions.moc"
