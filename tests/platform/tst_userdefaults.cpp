#include "platform/FileUserDefaults.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QtTest>

class UserDefaultsTest : public QObject
{
    Q_OBJECT

    QString path(const TestEnvironment &env) const { return env.configHome() + QStringLiteral("/d.json"); }

private Q_SLOTS:
    void valueTypesAreKeptApart()
    {
        TestEnvironment env;
        FileUserDefaults defaults(path(env));
        defaults.set(QStringLiteral("text"), QStringLiteral("true"));
        defaults.set(QStringLiteral("flag"), true);
        defaults.set(QStringLiteral("bytes"), QByteArray("\x00\xffjson", 6));

        FileUserDefaults reader(path(env));
        QCOMPARE(reader.string(QStringLiteral("text")), QStringLiteral("true"));
        QCOMPARE(reader.boolValue(QStringLiteral("text")), false);
        QCOMPARE(reader.data(QStringLiteral("text")), std::nullopt);

        QCOMPARE(reader.boolValue(QStringLiteral("flag")), true);
        QCOMPARE(reader.string(QStringLiteral("flag")), std::nullopt);

        QCOMPARE(reader.data(QStringLiteral("bytes")), QByteArray("\x00\xffjson", 6));
        QCOMPARE(reader.string(QStringLiteral("bytes")), std::nullopt);

        QCOMPARE(reader.string(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(reader.boolValue(QStringLiteral("missing")), false);
    }

    void writersInTwoProcessesKeepEachOthersKeys()
    {
        // Two instances over one file stand for two processes: each write merges with what is on
        // disk, and each reader sees the other's latest value.
        TestEnvironment env;
        FileUserDefaults first(path(env));
        FileUserDefaults second(path(env));
        first.set(QStringLiteral("a"), QStringLiteral("1"));
        second.set(QStringLiteral("b"), QStringLiteral("2"));
        first.set(QStringLiteral("shared"), QStringLiteral("first"));
        second.set(QStringLiteral("shared"), QStringLiteral("second"));
        for (FileUserDefaults *view : {&first, &second}) {
            QCOMPARE(view->string(QStringLiteral("a")), QStringLiteral("1"));
            QCOMPARE(view->string(QStringLiteral("b")), QStringLiteral("2"));
            QCOMPARE(view->string(QStringLiteral("shared")), QStringLiteral("second"));
        }
        second.removeObject(QStringLiteral("a"));
        QVERIFY(!first.contains(QStringLiteral("a")));
    }

    void unreadableFileReadsAsEmptyAndIsReplacedWhole()
    {
        TestEnvironment env;
        QDir().mkpath(env.configHome());
        QFile file(path(env));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        FileUserDefaults defaults(path(env));
        QCOMPARE(defaults.string(QStringLiteral("k")), std::nullopt);
        QVERIFY(defaults.set(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(FileUserDefaults(path(env)).string(QStringLiteral("k")), QStringLiteral("v"));
    }

    void appGroupSuiteNeedsItsContainer_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("available");
        QTest::newRow("provisioned") << "dir" << true;
        QTest::newRow("missing") << "none" << false;
        QTest::newRow("blocked by a file") << "file" << false;
    }

    void appGroupSuiteNeedsItsContainer()
    {
        QFETCH(QString, setup);
        QFETCH(bool, available);
        TestEnvironment env;
        const QString group = QStringLiteral("group.test.suite");
        const QString container = Paths::appGroupContainer(group);
        if (setup == QLatin1String("dir"))
            QVERIFY(FileUserDefaults::provisionSuite(group));
        if (setup == QLatin1String("file")) {
            QDir().mkpath(QFileInfo(container).absolutePath());
            QFile blocker(container);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const auto suite = UserDefaults::suite(group);
        QCOMPARE(bool(suite), available);
        if (suite) {
            QVERIFY(suite->set(QStringLiteral("k"), QByteArray("v")));
            QCOMPARE(UserDefaults::suite(group)->data(QStringLiteral("k")), QByteArray("v"));
        }
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
