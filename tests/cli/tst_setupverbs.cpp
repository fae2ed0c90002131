/*
 * Drives the setup verbs (register, permission, server, token, sound mode) in child processes and
 * checks each verb's standard output line, exit code and what it stores. A loopback HTTP server
 * stands in for the bridge and records every request, so a test can count calls and inspect the
 * JSON bodies. Settings written by a child are read back through UserDefaults after
 * reopenDefaults(); permission decisions through the environment's service store; the token
 * through the test's own KeychainCredentialStore on the same item the child uses. Exit codes
 * follow one pattern: 0 on success, 1 when the action fails, 2 on a usage error.
 */
#include "settings/SettingsStore.h"
#include "platform/SecureCredentialStore.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;

namespace {
const QString kTokenItem = QStringLiteral("apiToken");


// A pseudo-terminal whose far end a child gets as its standard input.
struct Terminal {
    // Descriptor of the controlling side; -1 when posix_openpt failed.
    int master = -1;
    // Left empty if any of the open, grant or unlock steps fails, which the tests check before
    // using it.
    QString slavePath;
    Terminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    // Bytes written to the master side arrive as typed input on the slave side the child reads;
    // true only when a single write takes all of them.
    bool type(const QByteArray &keys) const { return ::write(master, keys.constData(), size_t(keys.size())) == keys.size(); }
};

QJsonObject body(const TestSupport::RecordedRequest &request)
{
    // A body that is not a JSON object yields an empty object, so the field checks then fail on
    // values rather than crashing.
    return QJsonDocument::fromJson(request.body).object();
}
}

class SetupVerbsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!vorlaneBinary().isEmpty(), "VORLANE_BINARY is not set"); }

    void registrationSendsTheCapabilitiesGrantedSince()
    {
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        // Starting with no token makes registration run the same way whatever an earlier test left
        // in the keyring.
        QVERIFY(appKeyring.remove(kTokenItem));
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setResponse("/devices/register", CannedResponse::json(200, R"({"ok":true,"deviceId":"bridge-9"})"));
        const auto vorlane = [&](const QStringList &arguments) { return runVorlane(arguments, env.processEnvironment()); };

        const VorlaneRun set = vorlane({"server", "set", bridge.url().toString()});
        // The verb echoes only the host of the URL it stored, here the loopback address.
        QCOMPARE(set.out, QByteArray("Bridge server set to 127.0.0.1\n"));
        QCOMPARE(set.exitCode, 0);

        const VorlaneRun first = vorlane({"register"});
        QCOMPARE(first.out, QByteArray("Registered as bridge-9\n"));
        QCOMPARE(first.exitCode, 0);
        // A permission is granted between registrations, so each of the three requests should
        // carry one more capability than the last.
        QCOMPARE(vorlane({"permission", "notifications", "--allow"}).out, QByteArray("Notification permission granted\n"));
        QCOMPARE(vorlane({"register"}).exitCode, 0);
        QCOMPARE(vorlane({"permission", "screen-time", "--allow"}).out, QByteArray("Screen Time authorized\n"));
        QCOMPARE(vorlane({"register"}).exitCode, 0);

        QCOMPARE(bridge.requestCount(), 3);
        // Expected notification and usage capability for the first, second and third request, in
        // order.
        const QList<std::pair<QString, QString>> expected{
            {"none", "none"}, {"notification", "none"}, {"notification", "recent_summary"}};
        env.reopenDefaults();
        // The device ID the children stored must appear unchanged in every request.
        const QString deviceId = UserDefaults::standard().string(SettingsStore::deviceIdKey).value_or(QString());
        QVERIFY(!deviceId.isEmpty());
        for (int i = 0; i < 3; ++i) {
            const QJsonObject sent = body(bridge.requests().at(i));
            QCOMPARE(sent.value("notificationCapability").toString(), expected.at(i).first);
            QCOMPARE(sent.value("usageCapability").toString(), expected.at(i).second);
            QCOMPARE(sent.value("deviceId").toString(), deviceId);
        }
        QVERIFY(UserDefaults::standard().boolValue(SettingsStore::registeredKey));
    }

    void registerExitsByTheOutcome_data()
    {
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("exitCode");
        // The server answered 200 but with ok false: its message is printed as the whole line and
        // the exit code is 1.
        QTest::newRow("refused") << true << 200 << QByteArray(R"({"ok":false,"deviceId":"d","message":"Unknown device"})")
                                 << QByteArray("Unknown device\n") << 1;
        // A 500 with an empty object is reported as an invalid response, not as the server's text.
        QTest::newRow("server error") << true << 500 << QByteArray("{}")
                                      << QByteArray("Registration failed: The Vorlane server returned an invalid response.\n")
                                      << 1;
        // No server URL: the verb fails before any request, so the request count below is 0.
        QTest::newRow("no server URL") << false << 200 << QByteArray(R"({"ok":true,"deviceId":"d"})")
                                       << QByteArray("Registration failed: Set the Vorlane VPS URL first.\n") << 1;
        QTest::newRow("terminal escapes in the message")
            << true << 200
            << QByteArray("{\"ok\":false,\"deviceId\":\"d\",\"message\":"
                          "\"\\u001b]0;pwned\\u0007\\u001b[2JNo\\nScheduled 1 alarm(s)\\r\"}")
            << QByteArray("\\x1B]0;pwned\\x07\\x1B[2JNo\\nScheduled 1 alarm(s)\\r\n") << 1;
    }

    void registerExitsByTheOutcome()
    {
        QFETCH(bool, withServer);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, line);
        QFETCH(int, exitCode);
        TestEnvironment env;
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultResponse(CannedResponse::json(status, answer));
        // Written in the test process before the child starts, so the child sees either the bridge
        // URL or an empty one.
        UserDefaults::standard().set(SettingsStore::serverURLKey, withServer ? bridge.url().toString() : QString());

        const VorlaneRun run = runVorlane({"register"}, env.processEnvironment());
        QCOMPARE(run.out, line);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(bridge.requestCount(), withServer ? 1 : 0);
    }

    void permissionVerbDecidesOnceUntilReset_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("deniedLine");
        QTest::addColumn<int>("deniedExit");
        QTest::addColumn<QByteArray>("allowedLine");
        QTest::addColumn<QByteArray>("resetLine");
        QTest::newRow("notifications") << "notifications" << "notifications" << QByteArray("Notification permission denied\n")
                                       << 0 << QByteArray("Notification permission granted\n")
                                       << QByteArray("Notification permission reset; Vorlane will ask again at the next request\n");
        QTest::newRow("alarms") << "alarms" << "alarms" << QByteArray("AlarmKit denied\n") << 0
                                << QByteArray("AlarmKit authorized\n")
                                << QByteArray("AlarmKit permission reset; Vorlane will ask again at the next request\n");
        // The service store key differs from the argument here, and only this denial makes the
        // verb exit with 1.
        QTest::newRow("screen-time") << "screen-time" << "screenTime"
                                     << QByteArray("Screen Time authorization failed: Screen Time access was not allowed.\n")
                                     << 1 << QByteArray("Screen Time authorized\n")
                                     << QByteArray("Screen Time permission reset; Vorlane will ask again at the next request\n");
    }

    void permissionVerbDecidesOnceUntilReset()
    {
        QFETCH(QString, argument);
        QFETCH(QString, service);
        QFETCH(QByteArray, deniedLine);
        QFETCH(int, deniedExit);
        QFETCH(QByteArray, allowedLine);
        QFETCH(QByteArray, resetLine);
        TestEnvironment env;
        const auto permission = [&](const QString &flag) {
            return runVorlane({QStringLiteral("permission"), argument, flag}, env.processEnvironment());
        };
        // Reads the stored decision for the service; the tests expect 1 after a denial, 2 after an
        // allow and nothing after a reset.
        const auto stored = [&] { return *env.serviceStore()->authorization(service); };

        const VorlaneRun denied = permission("--deny");
        QCOMPARE(denied.out, deniedLine);
        QCOMPARE(denied.exitCode, deniedExit);
        QCOMPARE(stored(), std::optional<int>(1));

        // The earlier decision stands, and the user is told how to change it.
        const VorlaneRun overruled = permission("--allow");
        QCOMPARE(overruled.out, deniedLine);
        // Standard error must name the exact reset command for this argument.
        QVERIFY2(overruled.err.contains("permission " + argument.toUtf8() + " --reset"), overruled.err.constData());
        QCOMPARE(stored(), std::optional<int>(1));

        const VorlaneRun reset = permission("--reset");
        QCOMPARE(reset.out, resetLine);
        QCOMPARE(reset.exitCode, 0);
        QCOMPARE(stored(), std::optional<int>());

        const VorlaneRun allowed = permission("--allow");
        QCOMPARE(allowed.out, allowedLine);
        QCOMPARE(allowed.exitCode, 0);
        // A fresh allow prints its line and nothing on standard error, unlike the overruled one.
        QVERIFY2(allowed.err.isEmpty(), allowed.err.constData());
        QCOMPARE(stored(), std::optional<int>(2));
    }

    void withoutATerminalNothingIsDecided_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("service");
        QTest::newRow("notifications") << "notifications" << "notifications";
        QTest::newRow("alarms") << "alarms" << "alarms";
        QTest::newRow("screen-time") << "screen-time" << "screenTime";
    }

    void withoutATerminalNothingIsDecided()
    {
        QFETCH(QString, argument);
        QFETCH(QString, service);
        TestEnvironment env;
        // Piped input belongs to a script, even when it happens to say yes.
        const VorlaneRun run = runVorlane({QStringLiteral("permission"), argument}, env.processEnvironment(), "y\n");
        // With input piped rather than from a terminal the verb exits 1 and stores no decision.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("still undecided"), run.err.constData());
        QVERIFY2(run.err.contains("--allow"), run.err.constData());
        QCOMPARE(*env.serviceStore()->authorization(service), std::optional<int>());
    }

    void onATerminalTheQuestionIsAskedOnce()
    {
        TestEnvironment env;
        {
            // Each terminal lives in its own block, so its master side is closed before the next
            // run.
            Terminal terminal;
            QVERIFY(!terminal.slavePath.isEmpty());
            // "maybe" is not a valid answer, so the child asks again and then reads "y"; both
            // answers are queued before the child starts.
            QVERIFY(terminal.type("maybe\ny\n"));
            const VorlaneRun asked = runVorlaneWithStdin({"permission", "screen-time"}, env.processEnvironment(), terminal.slavePath);
            QCOMPARE(asked.out, QByteArray("Screen Time authorized\n"));
            QCOMPARE(asked.exitCode, 0);
            QCOMPARE(asked.err.count("Screen Time"), 2); // asked again after the answer it could not read
        }
        {
            // Answered from the decision: had it asked, the "n" would have refused.
            Terminal terminal;
            QVERIFY(terminal.type("n\n"));
            // The decision from the first run is stored, so no question is asked and the queued
            // "n" is never read.
            const VorlaneRun again = runVorlaneWithStdin({"permission", "screen-time"}, env.processEnvironment(), terminal.slavePath);
            QCOMPARE(again.out, QByteArray("Screen Time authorized\n"));
            QVERIFY2(again.err.isEmpty(), again.err.constData());
        }
        // The stored value is the allowed one, 2, not changed by the second run.
        QCOMPARE(*env.serviceStore()->authorization(QStringLiteral("screenTime")), std::optional<int>(2));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("permission alone") << QStringList{"permission"};
        QTest::newRow("unknown permission") << QStringList{"permission", "camera"};
        QTest::newRow("unknown flag") << QStringList{"permission", "alarms", "--maybe"};
        QTest::newRow("two flags") << QStringList{"permission", "alarms", "--allow", "--deny"};
        QTest::newRow("register with argument") << QStringList{"register", "now"};
        QTest::newRow("server alone") << QStringList{"server"};
        QTest::newRow("server set without URL") << QStringList{"server", "set"};
        // These rows cover text that is not a URL, schemes other than http and https, and a blank
        // value.
        QTest::newRow("server set not a URL") << QStringList{"server", "set", "bridge at home"};
        QTest::newRow("server set ftp") << QStringList{"server", "set", "ftp://h.example"};
        QTest::newRow("server set file") << QStringList{"server", "set", "file://h.example/etc/passwd"};
        QTest::newRow("server set blank") << QStringList{"server", "set", "  "};
        QTest::newRow("server reset with argument") << QStringList{"server", "reset", "now"};
        QTest::newRow("token alone") << QStringList{"token"};
        QTest::newRow("token get") << QStringList{"token", "get"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        TestEnvironment env;
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        env.reopenDefaults();
        // No usage error may store a server URL, whichever verb it came from.
        QVERIFY(!UserDefaults::standard().string(SettingsStore::serverURLKey));
    }

    void serverSetAndReset()
    {
        TestEnvironment env;
        const VorlaneRun set = runVorlane({"server", "set", "https://bridge.example.net:8443/vorlane"}, env.processEnvironment());
        // The full URL, including port and path, is stored; only its host is printed.
        QCOMPARE(set.out, QByteArray("Bridge server set to bridge.example.net\n"));
        QCOMPARE(set.exitCode, 0);
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::serverURLKey),
                 std::optional(QStringLiteral("https://bridge.example.net:8443/vorlane")));

        const VorlaneRun reset = runVorlane({"server", "reset"}, env.processEnvironment());
        // Reset stores the default URL and prints the default host, both taken from SettingsStore.
        QCOMPARE(reset.out, ("Bridge server reset to " + SettingsStore::defaultServerHost() + "\n").toUtf8());
        QCOMPARE(reset.exitCode, 0);
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::serverURLKey), std::optional(SettingsStore::defaultServerURL()));
    }

    void tokenSetKeepsStandardInputInTheKeyringOnly_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("stored");
        QTest::newRow("echo") << QByteArray("tok-5e1f-secret\n") << "tok-5e1f-secret";
        QTest::newRow("no line end") << QByteArray("tok-5e1f-secret") << "tok-5e1f-secret";
        QTest::newRow("CRLF") << QByteArray("tok-5e1f-secret\r\n") << "tok-5e1f-secret";
        // One trailing LF or CRLF is dropped; spaces around the token are kept as typed.
        QTest::newRow("surrounding spaces kept") << QByteArray(" tok-5e1f-secret \n") << " tok-5e1f-secret ";
    }

    void tokenSetKeepsStandardInputInTheKeyringOnly()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, stored);
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        const VorlaneRun run = runVorlane({"token", "set"}, env.processEnvironment(), input);
        // Read before the assertions and removed at once, so a failure does not leave the token in
        // the keyring.
        const auto kept = appKeyring.read(kTokenItem);
        QVERIFY(appKeyring.remove(kTokenItem));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Bridge token saved in the keyring\n"));
        QVERIFY(kept);
        QCOMPARE(*kept, std::optional(stored));
        QVERIFY(!run.err.contains("tok-5e1f"));
        // The token must be only in the keyring: no file in the environment holds its bytes.
        QCOMPARE(env.filesContaining("tok-5e1f"), QStringList());
    }

    void damagedSettingsAreKeptAndNoBridgeIsCalled_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder");
        QTest::newRow("truncated") << QByteArray("{ trunc\n") << false;
        // Bytes that are not JSON, distinct from the truncated JSON row.
        QTest::newRow("garbage") << QByteArray("\x7f" "ELF\x02\x01") << false;
        // A folder where the settings file should be, so the path exists but cannot be read as a
        // file.
        QTest::newRow("a folder") << QByteArray() << true;
    }

    void damagedSettingsAreKeptAndNoBridgeIsCalled()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        // A stored token and a running server mean each verb could reach the bridge if it ignored
        // the damaged settings.
        QVERIFY(appKeyring.write(kTokenItem, QStringLiteral("tok-damaged-4")));
        LoopbackHttpServer bridge;
        QVERIFY(bridge.start());
        bridge.setDefaultResponse(CannedResponse::json(200, "[]"));
        const QString file = env.configHome() + QStringLiteral("/vorlane/settings.json");
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (folder) {
            QVERIFY(QDir().mkpath(file));
        } else {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(bytes);
        }

        struct Case {
            QStringList arguments;
            QByteArray out; // what standard output starts with
            int exitCode;
        };
        const QList<Case> cases{
            {{"status"}, "Server: ", 1},
            {{"poll"}, "Poll failed: The settings file " + file.toUtf8() + " cannot be read: ", 1},
            {{"register"}, "Registration failed: The settings file " + file.toUtf8() + " cannot be read: ", 1},
            {{"server", "set", bridge.url().toString()}, "Bridge server not saved: The settings file ", 1},
            {{"sound", "mode", "bundledLoud"}, "Sound mode not saved: The settings file ", 1},
        };
        for (const Case &c : cases) {
            const VorlaneRun run = runVorlane(c.arguments, env.processEnvironment());
            QVERIFY2(run.out.startsWith(c.out), run.out.constData());
            QCOMPARE(run.exitCode, c.exitCode);
            QVERIFY2(run.err.contains("cannot be read"), run.err.constData());
        }
        (void)appKeyring.remove(kTokenItem);
        QCOMPARE(bridge.requestCount(), 0);
        // The damaged settings are left exactly as they were: a folder stays a folder and file
        // bytes are unchanged.
        QCOMPARE(QFileInfo(file).isDir(), folder);
        if (!folder) {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadOnly));
            QCOMPARE(damaged.readAll(), bytes);
        }
    }

    void aSettingThatCannotBeSavedFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("server set") << QStringList{"server", "set", "https://h.example"}
                                    << QByteArray("Bridge server not saved: The settings could not be saved to ");
        QTest::newRow("server reset") << QStringList{"server", "reset"}
                                      << QByteArray("Bridge server not saved: The settings could not be saved to ");
        QTest::newRow("sound mode") << QStringList{"sound", "mode", "bundledLoud"}
                                    << QByteArray("Sound mode not saved: The settings could not be saved to ");
    }

    void aSettingThatCannotBeSavedFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        TestEnvironment env;
        QProcessEnvironment environment = env.processEnvironment();
        // A file where the config folder should be: nothing can be saved, even by root.
        const QString blocked = env.root() + QStringLiteral("/config-file");
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), blocked);
        const VorlaneRun run = runVorlane(arguments, environment);
        QVERIFY2(run.out.startsWith(out), run.out.constData());
        // The failure is reported in exactly one line.
        QCOMPARE(run.out.count('\n'), 1);
        QCOMPARE(run.exitCode, 1);
        // The blocking file stays empty, so nothing was written into it.
        QCOMPARE(QFileInfo(blocked).size(), 0);
    }

    void tokenSetRefusesInputThatCannotBeAToken_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("nothing (Ctrl-D, </dev/null)") << QByteArray();
        QTest::newRow("an empty line") << QByteArray("\n");
        QTest::newRow("blank") << QByteArray("   \n");
        QTest::newRow("a second line end") << QByteArray("tok-5e1f-secret\n\n");
        QTest::newRow("CR inside") << QByteArray("tok-5e1f\rsecret");
        QTest::newRow("LF inside") << QByteArray("tok-5e1f\nsecret\n");
        // The length 15 is given so the NUL byte is kept: 8 bytes before it, the NUL, and 6 after.
        QTest::newRow("NUL inside") << QByteArray("tok-5e1f\0secret", 15);
    }

    void tokenSetRefusesInputThatCannotBeAToken()
    {
        QFETCH(QByteArray, input);
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        QVERIFY(appKeyring.write(kTokenItem, QStringLiteral("tok-working-1")));
        const VorlaneRun run = runVorlane({"token", "set"}, env.processEnvironment(), input);
        const auto kept = appKeyring.read(kTokenItem);
        QVERIFY(appKeyring.remove(kTokenItem));
        // Each refused input leaves the earlier token in place and exits with 1.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith("Bridge token not saved: "), run.out.constData());
        // The single output line must not repeat any part of the typed input.
        QVERIFY(!run.out.contains("tok-"));
        QCOMPARE(run.out.count('\n'), 1);
        QVERIFY(kept);
        QCOMPARE(*kept, std::optional(QStringLiteral("tok-working-1")));
    }

    void tokenClearRemovesTheToken()
    {
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        QVERIFY(appKeyring.write(kTokenItem, QStringLiteral("tok-working-2")));
        const VorlaneRun run = runVorlane({"token", "clear"}, env.processEnvironment());
        const auto kept = appKeyring.read(kTokenItem);
        QVERIFY(appKeyring.remove(kTokenItem));
        QCOMPARE(run.out, QByteArray("Bridge token cleared\n"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(kept);
        // A cleared token reads back as absent or empty.
        QVERIFY(!*kept || (*kept)->isEmpty());
        // clear takes no arguments, so an extra one is a usage error.
        QCOMPARE(runVorlane({"token", "clear", "now"}, env.processEnvironment()).exitCode, 2);
    }

    void serverSetStoresTheTrimmedURL_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("spaces") << " http://h.example:1 " << "http://h.example:1";
        QTest::newRow("tab and newline") << "\thttps://h.example/v\n" << "https://h.example/v";
        // Only surrounding whitespace is removed; the letters of the scheme are stored as typed.
        QTest::newRow("scheme in capitals") << "HTTPS://h.example" << "HTTPS://h.example";
    }

    void serverSetStoresTheTrimmedURL()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TestEnvironment env;
        const VorlaneRun run = runVorlane({"server", "set", typed}, env.processEnvironment());
        // Every row prints the same host, whatever whitespace or capitals surrounded it.
        QCOMPARE(run.out, QByteArray("Bridge server set to h.example\n"));
        QCOMPARE(run.exitCode, 0);
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::serverURLKey), std::optional(stored));
    }

    void aTokenOnTheCommandLineIsRefused()
    {
        TestEnvironment env;
        KeychainCredentialStore appKeyring;
        QVERIFY(appKeyring.remove(kTokenItem));
        // The token on the command line is refused with exit 2, so the one on standard input is
        // never stored either.
        const VorlaneRun run = runVorlane({"token", "set", "tok-argv-77"}, env.processEnvironment(), "tok-stdin-77\n");
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.contains("tok-argv-77"));
        QVERIFY2(run.err.contains("standard input"), run.err.constData());
        // Nothing is stored under the token item after the refusal.
        QCOMPARE(*appKeyring.read(kTokenItem), std::optional<QString>());
    }

    void withoutAKeyringTheTokenIsNotKeptAnywhere()
    {
        TestEnvironment env;
        QProcessEnvironment environment = env.processEnvironment();
        // The session bus points nowhere, so the keyring cannot keep the token and no file may
        // hold it instead.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        const VorlaneRun run = runVorlane({"token", "set"}, environment, "tok-nokeyring-3\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith("Bridge token not saved: the keyring could not keep it"), run.out.constData());
        QVERIFY(!run.out.contains("tok-nokeyring-3"));
        QVERIFY(!run.err.contains("tok-nokeyring-3"));
        QCOMPARE(env.filesContaining("tok-nokeyring-3"), QStringList());
    }
};

QTEST_GUILESS_MAIN(SetupVerbsTest)
#include "tst_setupverbs.moc"
