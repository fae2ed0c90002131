/*
 * Runs the sound and widget verbs in a child process and checks their output, exit code and what
 * they leave in settings, the data folder and the shared task store. Settings are read back
 * through UserDefaults after reopenDefaults(), since the child wrote them. Sound files are
 * produced by SoundFiles in a temporary folder and passed by path; an imported sound is copied
 * under the environment's data home with a fixed name. The widget test reads the snapshot the
 * child saved with SharedTaskStore::read().
 */
#include "settings/SettingsStore.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "shared/SharedTaskStore.h"
#include "support/SoundFiles.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The sound and widget verbs run the main screen's own actions in a child `vorlane`.
class SoundVerbsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!vorlaneBinary().isEmpty(), "VORLANE_BINARY is not set"); }

    void importThenReset()
    {
        TestEnvironment env;
        QTemporaryDir picked;
        const QString good = picked.filePath(QStringLiteral("Morning.MP3"));
        const QString tooLong = picked.filePath(QStringLiteral("long.wav"));
        // The source has an upper-case extension; the copy is named with a lower-case one.
        QVERIFY(SoundFiles::write(good, SoundFiles::mp3(3)));
        // The 45 given here reappears as the 45 seconds in the refusal message.
        QVERIFY(SoundFiles::write(tooLong, SoundFiles::wav(45)));

        VorlaneRun run = runVorlane({"sound", "import", good}, env.processEnvironment());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Selected alarm sound: vorlane-selected.mp3\n"));
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundModeKey), QStringLiteral("custom"));
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundNameKey), QStringLiteral("vorlane-selected.mp3"));
        // The file is copied into the data home under a fixed name, not kept at the picked path.
        QVERIFY(QFile::exists(env.dataHome() + QStringLiteral("/vorlane/Library/Sounds/vorlane-selected.mp3")));

        // A refused file changes neither the mode nor the name.
        run = runVorlane({"sound", "import", tooLong}, env.processEnvironment());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray("Sound import failed: Sound is 45 seconds. iOS alarm sounds must be 30 seconds or "
                                     "shorter.\n"));
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundNameKey), QStringLiteral("vorlane-selected.mp3"));

        run = runVorlane({"sound", "reset"}, env.processEnvironment());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Alarm sound reset to automatic bundled sounds\n"));
        env.reopenDefaults();
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundModeKey), QStringLiteral("automatic"));
        // After reset the name is an empty string rather than absent.
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundNameKey), QString(""));
        // The file stays; only the settings forget it.
        QVERIFY(QFile::exists(env.dataHome() + QStringLiteral("/vorlane/Library/Sounds/vorlane-selected.mp3")));
    }

    void aRelativePathIsTheCallersFile()
    {
        TestEnvironment env;
        QTemporaryDir picked;
        QVERIFY(SoundFiles::write(picked.filePath(QStringLiteral("bell.wav")), SoundFiles::wav(1)));
        QProcessEnvironment environment = env.processEnvironment();
        const QString here = QDir::currentPath();
        // Changed only around the child's start and restored before any assertion, so a failure
        // does not leave the test in the temporary folder.
        QDir::setCurrent(picked.path()); // the child starts in the test's working directory
        const VorlaneRun run = runVorlane({"sound", "import", "bell.wav"}, environment);
        QDir::setCurrent(here);
        QCOMPARE(run.exitCode, 0);
        // The copied name takes the .wav extension of the relative source file.
        QCOMPARE(run.out, QByteArray("Selected alarm sound: vorlane-selected.wav\n"));
    }

    void widgetSample_data()
    {
        QTest::addColumn<bool>("appGroupUsable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("stored") << true << 0
                                << QByteArray("Widget updated. If it stays stale, remove and re-add the widget once.\n");
        QTest::newRow("no app group") << false << 1
                                      << QByteArray("Widget update failed: app-group storage unavailable in this install.\n");
    }

    void widgetSample()
    {
        QFETCH(bool, appGroupUsable);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, line);
        TestEnvironment env;
        if (!appGroupUsable) {
            // A file where the container should be: the app cannot provide it.
            const QString container = Paths::appGroupContainer(SharedTaskStore::appGroupId);
            QVERIFY(QDir().mkpath(QFileInfo(container).path()));
            // A regular file at the container path, so the container cannot be created and the
            // verb exits with 1.
            QVERIFY(SoundFiles::write(container, "in the way"));
        }
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const VorlaneRun run = runVorlane({"widget", "show-sample"}, env.processEnvironment());
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, line);
        if (!appGroupUsable)
            return;
        const CurrentTaskSnapshot stored = SharedTaskStore::read();
        QCOMPARE(stored.title, QStringLiteral("Start one real work block"));
        QVERIFY(stored.dueAt);
        // The sample is due 2700 seconds, 45 minutes, after the run: between before + 2700 s (with
        // one millisecond of slack) and after + 2700 s.
        QVERIFY(*stored.dueAt >= before.addSecs(2700).addMSecs(-1) && *stored.dueAt <= after.addSecs(2700));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("import without file") << QStringList{"sound", "import"};
        QTest::newRow("reset with extra") << QStringList{"sound", "reset", "now"};
        QTest::newRow("widget without action") << QStringList{"widget"};
        QTest::newRow("widget unknown action") << QStringList{"widget", "show"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        TestEnvironment env;
        const VorlaneRun run = runVorlane(arguments, env.processEnvironment());
        // Each malformed sound or widget command exits with 2 and prints nothing on standard
        // output.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(SoundVerbsTest)
#include "tst_soundverbs.moc"
