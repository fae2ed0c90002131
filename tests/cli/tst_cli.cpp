/*
 * Runs the app binary as a child process with an isolated environment and checks what its status,
 * version, help and usage-error paths print, the exit code each returns, and what it leaves
 * behind. Each test builds a fresh TestEnvironment and passes its process environment to every
 * child, so children of one test share settings while tests stay apart. Settings written by a
 * child are read back in the test process only after reopenDefaults(). Keyring and display
 * variables are removed or redirected to check the fallbacks when the session bus or display is
 * missing.
 */
#include "platform/SecureCredentialStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QProcess>
#include <QSet>
#include <QtTest>
#include <memory>
#include <vector>

class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test launches the binary, so a missing path fails the whole run here instead of in
    // each test.
    void initTestCase() { QVERIFY2(!vorlaneBinary().isEmpty(), "VORLANE_BINARY is not set"); }

    void statusPrintsTheScreenRowsAndAStableDeviceId()
    {
        TestEnvironment env;
        // Two separate runs in one environment: identical output proves the device ID is created
        // once and then reused.
        const VorlaneRun first = runVorlane({QStringLiteral("status")}, env.processEnvironment());
        const VorlaneRun second = runVorlane({QStringLiteral("status")}, env.processEnvironment());
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(second.exitCode, 0);
        const QList<QByteArray> lines = first.out.trimmed().split('\n');
        QStringList labels;
        for (const QByteArray &line : lines)
            labels.append(QString::fromUtf8(line.left(line.indexOf(": "))));
        QCOMPARE(labels, QStringList({"Server", "Device ID", "Status", "Notifications", "AlarmKit", "Selected", "App group"}));
        // The ID must be more than 30 characters beyond the "Device ID: " prefix.
        QVERIFY(lines.at(1).size() > int(strlen("Device ID: ")) + 30);
        QCOMPARE(first.out, second.out);
        QVERIFY(first.out.contains("Status: Not registered\n"));
        // Starting the app provides the storage it shares with the widget.
        QVERIFY(first.out.endsWith("App group: Available\n"));
    }

    void firstStartsRunningTogetherAgreeOnOneDeviceId()
    {
        TestEnvironment env;
        std::vector<std::unique_ptr<QProcess>> processes;
        // All ten children start before any is awaited, so they race to create the first device
        // ID.
        for (int i = 0; i < 10; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(env.processEnvironment());
            process->start(vorlaneBinary(), {QStringLiteral("status")});
            processes.push_back(std::move(process));
        }
        QSet<QByteArray> ids;
        for (auto &process : processes) {
            // Each child gets up to 60 seconds; output is read only after it has finished.
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
            for (const QByteArray &line : process->readAllStandardOutput().split('\n'))
                if (line.startsWith("Device ID: "))
                    ids.insert(line.mid(int(strlen("Device ID: "))));
        }
        QCOMPARE(ids.size(), 1);
        // The children wrote the ID, so the test's defaults must be reloaded before the stored
        // value is compared with the single printed one.
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("deviceId")),
                 std::optional(QString::fromUtf8(*ids.begin())));
    }

    void versionHelpAndUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("outContains");
        QTest::addColumn<QByteArray>("errContains");
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("vorlane 0.1.0\n") << QByteArray();
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("vorlane status") << QByteArray();
        // Usage errors exit with 2; rows leave empty the stream they do not check.
        QTest::newRow("unknown verb") << QStringList{"frobnicate"} << 2 << QByteArray() << QByteArray("unknown verb");
        QTest::newRow("status with extra") << QStringList{"status", "x"} << 2 << QByteArray() << QByteArray("takes no arguments");
    }

    void versionHelpAndUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, outContains);
        QFETCH(QByteArray, errContains);
        TestEnvironment env;
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains(outContains), run.out.constData());
        QVERIFY2(run.err.contains(errContains), run.err.constData());
    }

    void withoutASessionBusTheAppRunsAndSaysWhy()
    {
        TestEnvironment env;
        QProcessEnvironment environment = env.processEnvironment();
        // The bus address points at a socket that does not exist, so the keyring is unreachable;
        // status must still succeed and explain on standard error that nothing was saved.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        environment.remove(QStringLiteral("DISPLAY"));
        const VorlaneRun run = runVorlane({QStringLiteral("status")}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("Device ID: "));
        QVERIFY2(run.err.contains("keyring"), run.err.constData());
        QVERIFY2(run.err.contains("not saved"), run.err.constData());
    }

    void theTokenNeverReachesOutputOrFiles()
    {
        TestEnvironment env;
        // The child process uses the app's own keyring item.
        KeychainCredentialStore appKeyring;
        const QString token = QStringLiteral("cli-secret-5f3a");
        QVERIFY(appKeyring.write(QStringLiteral("apiToken"), token));
        const VorlaneRun run = runVorlane({QStringLiteral("status")}, env.processEnvironment());
        // The item is removed before any assertion, because a failing QVERIFY returns at once and
        // would leave the token in the keyring.
        QVERIFY(appKeyring.remove(QStringLiteral("apiToken")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains(token.toUtf8()));
        QVERIFY(!run.err.contains(token.toUtf8()));
        // Every file in the environment is searched for the token bytes, not only the outputs.
        QCOMPARE(env.filesContaining(token.toUtf8()), QStringList());
    }

    void withoutADisplayTheAppPrintsTheScreenAndExits()
    {
        TestEnvironment env;
        QProcessEnvironment environment = env.processEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // An invisible window would wait here until the run times out.
        const VorlaneRun run = runVorlane({}, environment, {}, 30000);
        // finished is false when the 30 second limit is hit, which is how a hanging window would
        // show up.
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("no display found"), run.out.constData());
        QVERIFY(run.out.contains("\nServer: "));
        QVERIFY(run.out.contains("\nStatus: Not registered\n"));
        QVERIFY(run.out.contains("App group: "));
        QVERIFY(run.out.contains("vorlane register\n"));
        QVERIFY(run.out.contains("vorlane sound mode"));
        // The text screen lists the verbs a user can run, and the intent verb must stay out of it.
        QVERIFY(!run.out.contains("perform-intent"));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_cli.moc"
