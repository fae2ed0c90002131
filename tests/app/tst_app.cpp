/*
 * Tests the desktop application shell: the app object's lifetime with the notification-center
 * delegate, the foreground presentation options, and the main screen's binding to settings and the
 * alarm center. Each test builds an isolated TestEnvironment, constructs VorlaneApp, and then
 * inspects the store, the delegate or the labels in ContentView. The settings tests damage the
 * JSON file under the environment's config home, or replace it with a folder. They check that the
 * problem reaches the banner and that a damaged file keeps its original bytes.
 */
#include "core/AlarmCenter.h"
#include "app/AppDelegate.h"
#include "screen/ContentView.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/OperatingSystem.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

class AppTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchInstallsTheDelegateFirst()
    {
        TestEnvironment env;
        // No delegate exists before the app does; constructing the app installs its delegate, and
        // destroying it at the end of the block removes it again.
        QVERIFY(UNUserNotificationCenter::current().delegate() == nullptr);
        {
            VorlaneApp app;
            QCOMPARE(UNUserNotificationCenter::current().delegate(),
                     static_cast<UNUserNotificationCenterDelegate *>(&app.appDelegate()));
            // The alarm category is registered by the time the launch callback has returned.
            const auto categories = env.serviceStore()->categories();
            // Exactly one category, and it is already in the store once construction has returned.
            QVERIFY(categories && categories->size() == 1);
            QCOMPARE(categories->first().value("identifier").toString(), QStringLiteral("VORLANE_ALARM"));
            QVERIFY(app.appDelegate().didFinishLaunching());
        }
        QVERIFY(UNUserNotificationCenter::current().delegate() == nullptr);
    }

    void foregroundNotificationsShowBannerListAndSoundNeverBadge()
    {
        TestEnvironment env;
        VorlaneApp app;
        UNNotification notification;
        notification.request.identifier = QStringLiteral("job-1");
        // run drives the asynchronous call to completion and yields an optional result, empty if
        // none came.
        auto options = TestSupport::run(UNUserNotificationCenter::current().presentInForeground(notification));
        QVERIFY(options.has_value());
        // The combined options must equal a fixed mask, and the badge bit is checked separately to
        // be clear.
        QCOMPARE(*options, 26);
        QCOMPARE(*options & UNNotificationPresentationOptions::badge, 0);
    }

    void showingTheScreenConfiguresOnceWithoutContactingTheBridge()
    {
        TestEnvironment env;
        // Forces the reported operating system version; with it, the alarm center reports AlarmKit
        // as unavailable.
        OperatingSystem::setVersionOverride(OSVersion{25, 0});
        // A local listener stands in for the bridge at the configured server URL; every connection
        // increments the counter, and the test expects none.
        QTcpServer bridge;
        QVERIFY(bridge.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&bridge, &QTcpServer::newConnection, this, [&] { ++connections; });
        UserDefaults::standard().set(SettingsStore::serverURLKey,
                                     QStringLiteral("http://127.0.0.1:%1").arg(bridge.serverPort()));

        VorlaneApp app;
        QSignalSpy alarmKit(&app.alarmCenter(), &AlarmCenter::alarmKitStatusChanged);
        QVERIFY(!app.alarmCenter().isConfigured());
        ContentView &view = app.showMainScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Configuration happens once the screen is shown, not when the app is constructed, hence
        // the check before and the polled check after.
        QTRY_VERIFY(app.alarmCenter().isConfigured());
        QCOMPARE(app.alarmCenter().settings(), &app.settings());
        QCOMPARE(app.alarmCenter().alarmKitStatus(), QStringLiteral("unavailable"));
        QCOMPARE(view.valueLabel(QStringLiteral("AlarmKit"))->text(), QStringLiteral("unavailable"));
        QCOMPARE(app.alarmCenter().lastMessage(), QStringLiteral("No alarms scheduled"));

        // Hiding and showing again does not configure a second time.
        view.hide();
        view.show();
        QTest::qWait(200);
        // One status change from the single configuration; hiding and showing the view again adds
        // none within 200 ms.
        QCOMPARE(alarmKit.count(), 1);
        QCOMPARE(connections, 0);
    }

    void screenRowsFollowTheSettings()
    {
        TestEnvironment env;
        VorlaneApp app;
        ContentView &view = app.showMainScreen();
        app.settings().setServerURL(QStringLiteral("https://bridge.example.test:8443/base?x=1"));
        // The Server row shows only the host, dropping the scheme, port, path and query of the
        // URL.
        QCOMPARE(view.valueLabel(QStringLiteral("Server"))->text(), QStringLiteral("bridge.example.test"));
        QCOMPARE(view.valueLabel(QStringLiteral("Device ID"))->text(), app.settings().deviceId());
        app.alarmCenter().setLastMessage(QStringLiteral("hello"));
        QCOMPARE(view.messageLine()->text(), QStringLiteral("hello"));
    }

    void outsideTextIsShownAsPlainText()
    {
        TestEnvironment env;
        VorlaneApp app;
        ContentView &view = app.showMainScreen();
        const QString markup = QStringLiteral("<img src=\"x\"><a href=\"https://evil.example\">Click</a>");
        app.settings().setStatusMessage(markup);
        app.alarmCenter().setLastMessage(markup);
        // The markup comes back in the label unchanged, character for character.
        QCOMPARE(view.valueLabel(QStringLiteral("Status"))->text(), markup);
        const QList<QLabel *> labels = view.findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        // Row captions (the labels with a buddy) are the form's own fixed words.
        for (QLabel *label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText || label->buddy(), qPrintable(label->text()));
    }

    void damagedSettingsShowABannerAndAreKept()
    {
        TestEnvironment env;
        const QString file = env.configHome() + QStringLiteral("/vorlane/settings.json");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ trunc");
        damaged.close();
        // Makes the defaults layer read the damaged file again before the app is built.
        env.reopenDefaults();

        VorlaneApp app;
        ContentView &view = app.showMainScreen();
        QVERIFY(app.settings().settingsUnreadable());
        QVERIFY(!view.settingsProblemBanner()->isHidden());
        QVERIFY2(view.settingsProblemBanner()->text().contains(file), qPrintable(view.settingsProblemBanner()->text()));
        // Changes are saved while the file is unreadable; afterwards the file must still hold the
        // original damaged bytes.
        app.settings().setServerURL(QStringLiteral("https://other.example"));
        app.settings().setRegistered(true);
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray("{ trunc"));
    }

    void aFailedSaveShowsInTheBanner()
    {
        TestEnvironment env;
        VorlaneApp app;
        ContentView &view = app.showMainScreen();
        QVERIFY(view.settingsProblemBanner()->isHidden());
        QSignalSpy problem(&app.settings(), &SettingsStore::settingsProblemChanged);
        // The settings file turns into a folder under the running app: the next save cannot land.
        const QString file = env.configHome() + QStringLiteral("/vorlane/settings.json");
        // A folder at the settings file's path makes the next write fail.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        app.settings().setAlarmSoundMode(QStringLiteral("bundledLoud"));
        // Exactly one problem signal for the one failed save.
        QCOMPARE(problem.count(), 1);
        QVERIFY(!view.settingsProblemBanner()->isHidden());
        QVERIFY(!app.settings().settingsProblem().isEmpty());
    }
};

// Uses QTEST_MAIN, not the GUI-less variant, because these tests create and show widgets.
QTEST_MAIN(AppTest)
#include "tst_app.moc"
