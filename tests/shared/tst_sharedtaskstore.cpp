/*
 * Tests the store that shares the current task snapshot between processes: what reads return when
 * nothing usable is stored, the stored JSON format, the widget reload requests a write sends, and
 * whether reads stay whole while another process writes. Each test function builds its own
 * TestEnvironment and provisions the app group before touching SharedTaskStore. The same
 * executable also serves as the writer process: main checks an environment variable and either
 * runs the writer loop or the QtTest suite.
 */
#include "platform/FileUserDefaults.h"
#include "platform/UserDefaults.h"
#include "platform/WidgetCenter.h"
#include "shared/SharedTaskStore.h"
#include "support/RecordingWidgetCenter.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QDBusConnectionInterface>
#include <QtTest>
#include <thread>

namespace {
// Builds instants from UTC milliseconds, so the snapshots keep their sub-second part when they are
// compared after a round trip through the store.
QDateTime at(qint64 msSinceEpoch) { return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC); }

// Two snapshots of different sizes: a torn or mixed read could never equal either.
CurrentTaskSnapshot snapshotA()
{
    // Carries a 2000-character title and a due date; snapshotB has no due date, which the write
    // test relies on to check that an absent dueAt is left out of the JSON.
    return {QString(2000, QLatin1Char('a')), QStringLiteral("first"), QStringLiteral("working"),
            at(1765000000123), at(1765002700000)};
}
CurrentTaskSnapshot snapshotB()
{
    return {QStringLiteral("b"), QString(50, QLatin1Char('b')), QStringLiteral("normal_wake"), at(1765000000000),
            std::nullopt};
}

// Listens on the session bus for the widget host's reload requests.
class ReloadListener : public QObject
{
    Q_OBJECT
public:
    QStringList heard;
public Q_SLOTS:
    void reloadTimelines(const QString &kind) { heard.append(QStringLiteral("kind:") + kind); }
    void reloadAllTimelines() { heard.append(QStringLiteral("all")); }
};

// Its presence makes main run as the writer child, and its integer value sets how many writes that
// child makes.
const char *kWriterVariable = "VORLANE_TEST_SNAPSHOT_WRITER";

// The other process: writes the two snapshots in turn as fast as it can.
int runWriter(int rounds)
{
    // Even rounds write A and odd rounds write B; the first failed write ends the child with exit
    // code 1, which the parent's exitCode check turns into a test failure.
    for (int i = 0; i < rounds; ++i) {
        if (!SharedTaskStore::write(i % 2 ? snapshotB() : snapshotA()))
            return 1;
    }
    return 0;
}
}

class SharedTaskStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The empty snapshot is returned while nothing is stored; rereading after a short wait must
    // give the same updatedAt, so that timestamp is not taken fresh on each read.
    void nothingStoredReadsTheEmptySnapshot()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        const CurrentTaskSnapshot first = SharedTaskStore::read();
        QCOMPARE(first.title, QStringLiteral("No active task"));
        QCOMPARE(first.subtitle, QStringLiteral("Open Vorlane when you are ready to work."));
        QCOMPARE(first.mode, QStringLiteral("idle"));
        QCOMPARE(first.dueAt, std::nullopt);
        QTest::qWait(5);
        QCOMPARE(SharedTaskStore::read().updatedAt, first.updatedAt);
    }

    // Eight threads race for the first call to empty(); every returned address must equal the
    // first, so only one instance is ever built.
    void theEmptySnapshotIsMadeOnceAcrossThreads()
    {
        std::vector<const CurrentTaskSnapshot *> seen(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &CurrentTaskSnapshot::empty(); });
        for (auto &thread : threads)
            thread.join();
        for (const CurrentTaskSnapshot *value : seen)
            QCOMPARE(value, seen.front());
    }

    // Each row is a stored value that read must reject as a whole rather than partly decode.
    void unusableStoredValuesReadAsEmptyAndStayInPlace_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("{\"title\":");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("missing mode") << QByteArray(R"({"title":"t","subtitle":"s","updatedAt":1})");
        QTest::newRow("date as string") << QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":"2025-01-01T00:00:00Z"})");
        QTest::newRow("due as string") << QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":1,"dueAt":"x"})");
        QTest::newRow("title a number") << QByteArray(R"({"title":1,"subtitle":"s","mode":"m","updatedAt":1})");
        // Numbers whose milliseconds overflow a 64-bit count, or that no longer name one millisecond.
        QTest::newRow("date at the end of 64-bit milliseconds")
            << QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":9223372036000000})");
        // 9223372036000000 seconds times 1000 is 9223372036000000000 ms, just under the 64-bit
        // maximum 9223372036854775807, so only the shift from 2001 to the Unix epoch takes it
        // past; 1e300 is past it however it is converted.
        QTest::newRow("date beyond 64-bit milliseconds")
            << QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":1e300})");
        // Times 1000 this is -9223372037000000000 ms, below the 64-bit minimum
        // -9223372036854775808.
        QTest::newRow("due long before any calendar")
            << QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":1,"dueAt":-9223372037000000})");
    }

    // Besides reading as empty, the stored bytes must be unchanged afterwards, so a rejected value
    // is never rewritten or removed by read.
    void unusableStoredValuesReadAsEmptyAndStayInPlace()
    {
        QFETCH(QByteArray, bytes);
        TestEnvironment env;
        env.provisionAppGroup();
        auto suite = UserDefaults::suite(SharedTaskStore::appGroupId);
        QVERIFY(suite->set(SharedTaskStore::snapshotKey, bytes));
        QCOMPARE(SharedTaskStore::read(), CurrentTaskSnapshot::empty());
        QCOMPARE(suite->data(SharedTaskStore::snapshotKey), bytes);
    }

    // Valid JSON stored as a string rather than as data still reads as empty, so read accepts the
    // value only when it is stored as bytes.
    void aTextUnderTheKeyReadsAsEmpty()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        const QByteArray valid = snapshotB().encode();
        UserDefaults::suite(SharedTaskStore::appGroupId)->set(SharedTaskStore::snapshotKey, QString::fromUtf8(valid));
        QCOMPARE(SharedTaskStore::read(), CurrentTaskSnapshot::empty());
    }

    // One write must request the widget-kind reload first and then the reload of all timelines.
    void writeStoresWholeAndAsksForBothReloads()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        QVERIFY(SharedTaskStore::write(snapshotA()));
        QCOMPARE(env.widgetCenter().calls, QStringList({"kind:VorlaneCurrentTaskWidget", "all"}));
        QCOMPARE(SharedTaskStore::read(), snapshotA());

        QVERIFY(SharedTaskStore::write(snapshotB()));
        // Dereferencing the optional relies on the write just above having succeeded.
        const QByteArray stored = *UserDefaults::suite(SharedTaskStore::appGroupId)->data(SharedTaskStore::snapshotKey);
        const QJsonObject json = QJsonDocument::fromJson(stored).object();
        QVERIFY(!json.contains("dueAt"));
        // QJsonObject keeps its keys sorted, so this list is alphabetical whatever order the
        // writer used.
        QCOMPARE(json.keys(), QStringList({"mode", "subtitle", "title", "updatedAt"}));
        // Seconds since 2001-01-01, with the fraction.
        QCOMPARE(json.value("updatedAt").toDouble(), 786692800.0);
        QCOMPARE(SharedTaskStore::read(), snapshotB());
    }

    // Uses the real D-Bus widget center, so the two reload requests must arrive as session-bus
    // signals in the order they were sent.
    void reloadRequestsReachTheSessionBusInOrder()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        WidgetCenter::setShared(std::make_shared<DBusWidgetCenter>());
        ReloadListener listener;
        // Only this process's requests: other tests on the same bus send theirs meanwhile.
        const QString self = bus.baseService();
        QVERIFY(bus.connect(self, WidgetCenter::objectPath, WidgetCenter::interfaceName,
                            QStringLiteral("ReloadTimelines"), &listener, SLOT(reloadTimelines(QString))));
        QVERIFY(bus.connect(self, WidgetCenter::objectPath, WidgetCenter::interfaceName,
                            QStringLiteral("ReloadAllTimelines"), &listener, SLOT(reloadAllTimelines())));
        // One round trip, so the bus has taken both match rules before the first request goes out.
        QVERIFY(bus.interface()->isServiceRegistered(self).value());
        QVERIFY(SharedTaskStore::write(snapshotB()));
        // QTRY_COMPARE spins the event loop, which is what delivers the signals to the listener's
        // slots.
        QTRY_COMPARE(listener.heard, QStringList({"kind:VorlaneCurrentTaskWidget", "all"}));
    }

    // Stored seconds count from 2001-01-01 UTC and may be fractional: 0 is that midnight, and 1.25
    // is 1 s 250 ms later; the unknown "extra" key is ignored.
    void readTakesWholeAndFractionalSeconds()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        UserDefaults::suite(SharedTaskStore::appGroupId)
            ->set(SharedTaskStore::snapshotKey,
                  QByteArray(R"({"title":"t","subtitle":"s","mode":"m","updatedAt":0,"dueAt":1.25,"extra":true})"));
        const CurrentTaskSnapshot read = SharedTaskStore::read();
        QCOMPARE(read.updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(read.dueAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 250), Qt::UTC));
    }

    // With no container, write fails before any reload is requested; once the container is
    // provisioned, reads are still empty because the failed write stored nothing.
    void withoutTheAppGroupNothingIsStoredOrReloaded()
    {
        TestEnvironment env; // container never provisioned
        QVERIFY(!SharedTaskStore::canAccessAppGroup());
        QVERIFY(!SharedTaskStore::write(snapshotA()));
        QVERIFY(env.widgetCenter().calls.isEmpty());
        QCOMPARE(SharedTaskStore::read(), CurrentTaskSnapshot::empty());
        env.provisionAppGroup();
        QVERIFY(SharedTaskStore::canAccessAppGroup());
        QCOMPARE(SharedTaskStore::read(), CurrentTaskSnapshot::empty());
    }

    // A child process writes the two snapshots alternately 3000 times while this process reads;
    // every read must equal one of them exactly, so a torn or mixed value fails at once.
    void aReaderInAnotherProcessNeverSeesAMixedValue()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        QVERIFY(SharedTaskStore::write(snapshotA()));
        QProcess writer;
        QProcessEnvironment environment = env.processEnvironment();
        environment.insert(QString::fromLatin1(kWriterVariable), QStringLiteral("3000"));
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        int reads = 0, sawA = 0, sawB = 0;
        // The loop runs until the child has exited and at least 3000 reads are done, so reading
        // overlaps the writing and continues after it.
        while (writer.state() != QProcess::NotRunning || reads < 3000) {
            const CurrentTaskSnapshot read = SharedTaskStore::read();
            ++reads;
            if (read == snapshotA())
                ++sawA;
            else if (read == snapshotB())
                ++sawB;
            else
                QFAIL(qPrintable(QStringLiteral("read %1 was neither snapshot: %2").arg(reads).arg(read.title.left(20))));
            // QProcess only notices that the child has finished while events are processed, so
            // without this the loop condition would never see NotRunning.
            if (reads % 500 == 0)
                QCoreApplication::processEvents();
        }
        QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY(sawA > 0);
        qInfo("%d reads: %d first, %d second snapshot", reads, sawA, sawB);
    }
};

// The child is started from this same binary with the writer variable set, so it runs the writer
// loop and never enters the QtTest suite.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kWriterVariable)) {
        QCoreApplication app(argc, argv);
        return runWriter(qEnvironmentVariableIntValue(kWriterVariable));
    }
    QCoreApplication app(argc, argv);
    SharedTaskStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedtaskstore.moc"
