/*
 * Tests how SettingsStore persists each setting. Plain values go to UserDefaults, while the API
 * token goes to the SecureCredentialStore keyring. Each test first creates a TestEnvironment,
 * builds a store over the standard defaults, and checks what actually lands on disk or in the
 * keyring. A restart is simulated by letting the store go out of scope, calling reopenDefaults and
 * building a new store. The tests cover a background token write that can be awaited, the move of
 * an old plain-text token into the keyring, and the problem text reported when no keyring is
 * available.
 */
#include "settings/SettingsStore.h"
#include "platform/FileUserDefaults.h"
#include "platform/SecureCredentialStore.h"
#include "platform/UserDefaults.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Counts writes so "written on every assignment" can be observed.
class CountingDefaults : public FileUserDefaults
{
public:
    using FileUserDefaults::FileUserDefaults;
    // Counts text writes per key, then delegates so the value is still stored normally.
    bool set(const QString &key, const QString &value) override
    {
        ++textWrites[key];
        return FileUserDefaults::set(key, value);
    }
    // Counts boolean writes separately, so a test can tell a flag stored as bool from one stored
    // as text.
    bool set(const QString &key, bool value) override
    {
        ++boolWrites[key];
        return FileUserDefaults::set(key, value);
    }
    using FileUserDefaults::set;
    QMap<QString, int> textWrites, boolWrites;
};
}

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshInstallDefaults()
    {
        TestEnvironment env;
        SettingsStore settings(UserDefaults::standard());
        QCOMPARE(settings.serverURL(), SettingsStore::defaultServerURL());
        QVERIFY(settings.serverURL().startsWith(QLatin1String("https://")));
        QCOMPARE(settings.apiToken(), QString());
        // The device id must be an uppercase UUID in 8-4-4-4-12 hex groups.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(settings.deviceId())
                    .hasMatch());
        QCOMPARE(settings.registered(), false);
        QCOMPARE(settings.alarmSoundName(), QString());
        QCOMPARE(settings.alarmSoundMode(), QStringLiteral("automatic"));
        QCOMPARE(settings.statusMessage(), QStringLiteral("Not registered"));
        QCOMPARE(settings.tokenStorageProblem(), QString());

        // Only the generated device id is stored at creation; absent values stay absent.
        QCOMPARE(UserDefaults::standard().string(SettingsStore::deviceIdKey), settings.deviceId());
        // None of these keys may exist yet, so a later change to a default is not shadowed by a
        // stored copy.
        for (const QString &key : {SettingsStore::serverURLKey, SettingsStore::registeredKey,
                                   SettingsStore::alarmSoundNameKey, SettingsStore::alarmSoundModeKey})
            QVERIFY2(!UserDefaults::standard().contains(key), qPrintable(key));
    }

    void valuesSurviveARestart()
    {
        TestEnvironment env;
        QString deviceId;
        {
            // The inner scope destroys this store before the defaults are reopened, so nothing
            // from it stays in memory.
            SettingsStore settings(UserDefaults::standard());
            deviceId = settings.deviceId();
            settings.setServerURL(QStringLiteral("https://bridge.example.test/base"));
            settings.setApiToken(QStringLiteral("token-survives"));
            settings.setRegistered(true);
            settings.setStatusMessage(QStringLiteral("Registered as X"));
            settings.setAlarmSoundName(QStringLiteral("vorlane-selected.mp3"));
            settings.setAlarmSoundMode(QStringLiteral("custom"));
        }
        // Forces the defaults to be read back from disk, the way a new process would.
        env.reopenDefaults();
        SettingsStore restarted(UserDefaults::standard());
        QCOMPARE(restarted.deviceId(), deviceId);
        QCOMPARE(restarted.serverURL(), QStringLiteral("https://bridge.example.test/base"));
        QCOMPARE(restarted.apiToken(), QStringLiteral("token-survives"));
        QCOMPARE(restarted.registered(), true);
        QCOMPARE(restarted.alarmSoundName(), QStringLiteral("vorlane-selected.mp3"));
        QCOMPARE(restarted.alarmSoundMode(), QStringLiteral("custom"));
        // The status line is never stored.
        QCOMPARE(restarted.statusMessage(), QStringLiteral("Not registered"));
        // Value types are kept: the flag is a boolean, not the text "true".
        QCOMPARE(UserDefaults::standard().string(SettingsStore::registeredKey), std::nullopt);
        QCOMPARE(UserDefaults::standard().boolValue(SettingsStore::registeredKey), true);
    }

    void everyAssignmentWritesEvenWhenUnchanged()
    {
        TestEnvironment env;
        // A separate file under the test's config home keeps these write counts apart from the
        // standard defaults.
        CountingDefaults defaults(env.configHome() + QStringLiteral("/counting.json"));
        SettingsStore settings(defaults);
        // Two identical assignments should give two stored writes and two change signals; the
        // setter does not skip a value that is unchanged.
        QSignalSpy changed(&settings, &SettingsStore::serverURLChanged);
        settings.setServerURL(QStringLiteral("https://a.test"));
        settings.setServerURL(QStringLiteral("https://a.test"));
        settings.setRegistered(false);
        settings.setRegistered(false);
        QCOMPARE(defaults.textWrites.value(SettingsStore::serverURLKey), 2);
        QCOMPARE(defaults.boolWrites.value(SettingsStore::registeredKey), 2);
        QCOMPARE(changed.count(), 2);
        settings.setStatusMessage(QStringLiteral("never stored"));
        // The status message is held in memory only, so no key appears for it.
        QVERIFY(!defaults.contains(QStringLiteral("statusMessage")));
    }

    void unknownModeTextIsKeptAsIs()
    {
        TestEnvironment env;
        // The mode is written before construction so the constructor reads it; it must come back
        // verbatim, with no case folding or fallback.
        UserDefaults::standard().set(SettingsStore::alarmSoundModeKey, QStringLiteral("Automatic"));
        SettingsStore settings(UserDefaults::standard());
        QCOMPARE(settings.alarmSoundMode(), QStringLiteral("Automatic"));
    }

    void tokenLivesOnlyInTheKeyring()
    {
        TestEnvironment env;
        const QString token = QStringLiteral("tok-4b1d-only-in-keyring");
        {
            SettingsStore settings(UserDefaults::standard());
            settings.setApiToken(token);
            QCOMPARE(settings.tokenStorageProblem(), QString());
        }
        QVERIFY(!UserDefaults::standard().contains(SettingsStore::apiTokenKey));
        // Scans every file in the environment for the raw token bytes to show no plain-text copy
        // exists anywhere.
        QCOMPARE(env.filesContaining(token.toUtf8()), QStringList());
        // The read result is nested: the outer value must be present, and the inner one holds the
        // token.
        const auto stored = SecureCredentialStore::shared().read(SettingsStore::apiTokenKey);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->value_or(QString()), token);
    }

    void tokenWriteRunsInTheBackgroundAndCanBeAwaited()
    {
        TestEnvironment env;
        SettingsStore settings(UserDefaults::standard());
        // Two quick assignments: the getter shows the latest value at once while the keyring write
        // is still pending.
        settings.setApiToken(QStringLiteral("first"));
        settings.setApiToken(QStringLiteral("second"));
        // Published at once; the keyring catches up without holding the caller.
        QCOMPARE(settings.apiToken(), QStringLiteral("second"));
        QVERIFY(settings.isStoringApiToken());
        // Blocks until the pending keyring write finishes; afterwards the keyring must hold
        // "second", so the later assignment wins.
        const auto stored = TestSupport::run(settings.apiTokenStored());
        QVERIFY(stored && stored->has_value());
        QVERIFY(!settings.isStoringApiToken());
        const auto kept = SecureCredentialStore::shared().read(SettingsStore::apiTokenKey);
        QVERIFY(kept.has_value());
        QCOMPARE(kept->value_or(QString()), QStringLiteral("second"));
    }

    void oldPlainTokenMovesIntoTheKeyring()
    {
        TestEnvironment env;
        const QString token = QStringLiteral("legacy-token-77");
        // A token left as plain text in the defaults stands in for an older install.
        UserDefaults::standard().set(SettingsStore::apiTokenKey, token);
        {
            SettingsStore settings(UserDefaults::standard());
            QCOMPARE(settings.apiToken(), token);
        }
        // After construction the plain key is gone and no file holds the token, yet the restarted
        // store still reads it, now from the keyring.
        QVERIFY(!UserDefaults::standard().contains(SettingsStore::apiTokenKey));
        QCOMPARE(env.filesContaining(token.toUtf8()), QStringList());
        env.reopenDefaults();
        SettingsStore restarted(UserDefaults::standard());
        QCOMPARE(restarted.apiToken(), token);
    }

    void noKeyringKeepsTheTokenForTheRunAndSaysSo()
    {
        TestEnvironment env;
        // Replaces the shared keyring with one that always fails, before the store is built.
        SecureCredentialStore::setShared(std::make_shared<UnavailableCredentialStore>());
        const QString token = QStringLiteral("run-only-token-9");
        SettingsStore settings(UserDefaults::standard());
        // The problem is already reported at construction, before any token is set.
        QVERIFY(settings.tokenStorageProblem().contains(QLatin1String("keyring")));
        QSignalSpy problem(&settings, &SettingsStore::tokenStorageProblemChanged);
        settings.setApiToken(token);
        QCOMPARE(settings.apiToken(), token);
        // The token stays usable for this run only. The problem text changes exactly once,
        // includes the keyring's failure description, and never shows the token itself.
        QVERIFY(settings.tokenStorageProblem().contains(QLatin1String("not saved")));
        QVERIFY(settings.tokenStorageProblem().contains(UnavailableCredentialStore::failure().description));
        QVERIFY(!settings.tokenStorageProblem().contains(token));
        QCOMPARE(problem.count(), 1);
        // Never a plain-text fallback.
        QCOMPARE(env.filesContaining(token.toUtf8()), QStringList());
    }

    void noKeyringLeavesAnOldPlainTokenWhereItIs()
    {
        TestEnvironment env;
        SecureCredentialStore::setShared(std::make_shared<UnavailableCredentialStore>());
        UserDefaults::standard().set(SettingsStore::apiTokenKey, QStringLiteral("legacy-kept"));
        SettingsStore settings(UserDefaults::standard());
        QCOMPARE(settings.apiToken(), QStringLiteral("legacy-kept"));
        // Dropping it now would lose the user's only copy.
        QCOMPARE(UserDefaults::standard().string(SettingsStore::apiTokenKey), QStringLiteral("legacy-kept"));
        QVERIFY(!settings.tokenStorageProblem().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
