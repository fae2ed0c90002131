/*
 * Data-driven tests of ScreenText's pure text helpers: one turns a server URL into the host shown
 * on screen, the others turn an alarm sound mode and file name into a selection label and an
 * explanatory note. Each _data slot builds a table whose rows QtTest feeds one at a time to the
 * matching test slot, where QFETCH pulls the columns by name. No GUI is started.
 */
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"

#include <QtTest>

class ScreenTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverHost_data()
    {
        QTest::addColumn<QString>("serverURL");
        QTest::addColumn<QString>("host");
        // Rows whose URL cannot give a host expect the same default host that SettingsStore
        // exposes, so these expectations follow that default if it changes.
        const QString fallback = SettingsStore::defaultServerHost();
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("does not parse") << "http://[::1" << fallback;
        // Without a scheme the text parses but carries no host, so it takes the fallback like an
        // unparsable URL does.
        QTest::newRow("no host") << "bridge-without-scheme" << fallback;
        QTest::newRow("port and path") << "https://vps.example.test:8443/bridge/api?q=1" << "vps.example.test";
        QTest::newRow("user info dropped") << "https://me:pw@vps.example.test/" << "vps.example.test";
        // A non-ASCII host is expected back in its ASCII-compatible encoded form, not as typed.
        QTest::newRow("idn percent form") << "https://bücher.example/" << "xn--bcher-kva.example";
    }

    void serverHost()
    {
        QFETCH(QString, serverURL);
        QFETCH(QString, host);
        QCOMPARE(ScreenText::serverHost(serverURL), host);
    }

    void soundTexts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("note");
        const QString autoNote = "Normal alarms use normal sound. Loud/urgent alarms use loud sound.";
        // In automatic mode the imported file name is ignored by both the label and the note.
        QTest::newRow("automatic") << "automatic" << "x.mp3" << "Auto: normal + loud" << autoNote;
        QTest::newRow("normal") << "bundledNormal" << "" << "Bundled normal" << "Use the bundled normal sound for every alarm.";
        QTest::newRow("loud") << "bundledLoud" << "" << "Bundled loud" << "Use the bundled loud sound for every alarm.";
        QTest::newRow("custom imported") << "custom" << "vorlane-selected.mp3" << "vorlane-selected.mp3"
                                         << "Use your imported sound for every alarm.";
        QTest::newRow("custom not imported") << "custom" << "" << "Custom not imported yet"
                                             << "Use your imported sound for every alarm.";
        // Mode matching is case-sensitive: "Automatic" is not a known mode and is shown as the
        // automatic label and note.
        QTest::newRow("unknown text") << "Automatic" << "" << "Auto: normal + loud" << autoNote;
    }

    void soundTexts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(QString, note);
        QCOMPARE(ScreenText::soundSelectionLabel(mode, name), selected);
        QCOMPARE(ScreenText::soundModeNote(mode), note);
    }
};

QTEST_GUILESS_MAIN(ScreenTextTest)
#include "tst_screentext.moc"
