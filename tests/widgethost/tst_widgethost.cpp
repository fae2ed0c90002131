/*
 * Runs the built widget host executable as a child process, found through VORLANE_WIDGET_HOST
 * along with the plug-in from VORLANE_WIDGET_PLUGIN, and checks its command line. The tests cover
 * plug-in discovery from VORLANE_WIDGET_PLUGIN_PATH, the --list text, PNG rendering at each size
 * and exit code 2 for bad usage. A session-bus test checks that a running host prints a new entry
 * once the app's CLI asks for a reload. runHost collects one run's exit code and output, and
 * TestEnvironment supplies an environment with a provisioned app group.
 */
#include "platform/Clock.h"
#include "platform/WidgetCenter.h"
#include "shared/SharedTaskStore.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString hostBinary() { return qEnvironmentVariable("VORLANE_WIDGET_HOST"); }
QString pluginFile() { return qEnvironmentVariable("VORLANE_WIDGET_PLUGIN"); }

struct HostRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

HostRun runHost(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    HostRun run;
    // After 60 seconds the process is killed and the run comes back with exitCode -1 and no
    // output, so the caller's comparisons fail instead of hanging.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also maps to -1, which keeps it apart from the host's own codes 0, 1 and 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The app's own "Show current task in widget", run as the verb a user would type.
void showSample(const TestEnvironment &env)
{
    const VorlaneRun run = runVorlane({QStringLiteral("widget"), QStringLiteral("show-sample")}, env.processEnvironment());
    // The message carries stdout and stderr together, so a failing verb shows why.
    QVERIFY2(run.finished && run.exitCode == 0, run.out + run.err);
}
}

class WidgetHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsPluginsOnThePathItIsGiven()
    {
        // A copy of the host outside the build tree finds only what the variable names.
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("bin")) && QDir().mkpath(dir.filePath("plugins")));
        const QString host = dir.filePath("bin/vorlane-widget-host");
        QVERIFY(QFile::copy(hostBinary(), host));
        QVERIFY(QFile::copy(pluginFile(), dir.filePath("plugins/VorlaneCurrentTaskWidget.so")));
        // A non-plug-in file is placed among the plug-ins. The empty stderr checked at the end
        // shows it is passed over without complaint.
        QVERIFY(QFile::copy(hostBinary(), dir.filePath("plugins/not-a-plugin.so")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VORLANE_WIDGET_PLUGIN_PATH"));

        // Without the variable, --list still exits 0 with empty output, while --render fails with
        // exit code 1.
        HostRun run = runHost(host, {"--list"}, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        run = runHost(host, {"--render", dir.filePath("none.png")}, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("no widget plug-in found"), run.err.constData());

        // This is a colon-separated search list whose first directory does not exist; that entry
        // must not produce an error.
        environment.insert(QStringLiteral("VORLANE_WIDGET_PLUGIN_PATH"), dir.filePath("missing") + ":" + dir.filePath("plugins"));
        run = runHost(host, {"--list"}, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Vorlane Current Task (VorlaneCurrentTaskWidget)\n"
                                     "  Shows what Vorlane expects you to be doing right now.\n"
                                     "  Sizes: small, medium\n"));
        QCOMPARE(run.err, QByteArray());
    }

    void rendersAnEntryAtEachSize_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QSize>("size");
        // Expected pixel sizes are 170x170 for small and 364x170 for medium.
        QTest::newRow("small") << QStringList{"--size", "small"} << QSize(170, 170);
        QTest::newRow("medium") << QStringList{"--size", "medium"} << QSize(364, 170);
        QTest::newRow("medium placeholder") << QStringList{"--size", "medium", "--placeholder"} << QSize(364, 170);
        // With only --kind given, the size falls back to small.
        QTest::newRow("small by default") << QStringList{"--kind", "VorlaneCurrentTaskWidget"} << QSize(170, 170);
    }

    void rendersAnEntryAtEachSize()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QSize, size);
        TestEnvironment env;
        env.provisionAppGroup();
        const QString file = env.root() + "/widget.png";
        const HostRun run = runHost(hostBinary(), QStringList{"--render", file} + arguments, env.processEnvironment());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QImage image(file);
        QCOMPARE(image.size(), size);
        // The corner is the palette's background; somewhere the orange mode is drawn.
        QCOMPARE(image.pixelColor(1, 1), QPalette().color(QPalette::Window));
        bool orange = false;
        // Both loops test !orange, so the scan stops at the first orange pixel.
        for (int y = 0; y < image.height() && !orange; ++y)
            for (int x = 0; x < image.width() && !orange; ++x)
                orange = image.pixelColor(x, y) == QColor(255, 149, 0);
        QVERIFY(orange);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Every row must exit with 2, which is distinct from the 1 used when no plug-in is found.
        QTest::newRow("unknown size") << QStringList{"--render", "x.png", "--size", "large"};
        QTest::newRow("placeholder without render") << QStringList{"--placeholder"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
        QTest::newRow("stray argument") << QStringList{"--list", "extra"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const HostRun run = runHost(hostBinary(), arguments, QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
    }

    void showsANewSnapshotWhenTheAppAsksForAReload()
    {
        // The reload request in this test needs a session bus, so the test is skipped without one.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        TestEnvironment env;
        env.provisionAppGroup();
        QProcess host;
        host.setProcessEnvironment(env.processEnvironment());
        host.start(hostBinary(), {"--size", "medium", "--print-entries"});
        QVERIFY(host.waitForStarted());
        QByteArray out;
        // readAllStandardOutput drains the buffer, so output is accumulated across polls and
        // earlier lines can still be checked.
        auto read = [&] {
            out += host.readAllStandardOutput();
            return out;
        };
        // This waits for the first real entry. The placeholder line must come before it.
        QTRY_VERIFY_WITH_TIMEOUT(read().contains("entry: IDLE |"), 30000);
        QVERIFY(out.startsWith("placeholder: WORKING | "));
        QVERIFY(out.contains("| No active task | Open Vorlane when you are ready to work.\n"));

        showSample(env);
        // Its own reload is 15 minutes away: only the app's request can bring this in.
        QTRY_VERIFY_WITH_TIMEOUT(read().contains("entry: WORKING |"), 30000);
        // The last line is checked, so the newest entry printed must be the app's sample task.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QVERIFY(lines.last().contains("| Start one real work block | Enough setup. Put one task on the board. | Check at "));

        // The host runs until told to stop, so it is terminated and reaped before the test ends.
        host.terminate();
        QVERIFY(host.waitForFinished(30000));
    }
};

QTEST_MAIN(WidgetHostTest)
#include "tst_widgethost.moc"
