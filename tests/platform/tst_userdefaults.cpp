/*
 * Tests the JSON-file settings store, often with two instances over one file standing in for two
 * processes. They check that strings, booleans and bytes stay distinct types, and that each write
 * merges with what is already on disk. A damaged or unreadable file must be reported and left
 * untouched, unless the instance was made to replace damaged files. A failed save must set a
 * problem text, and storeIfAbsent must keep the first stored value. An app-group suite must exist
 * only when its container folder does.
 */
#include "platform/FileUserDefaults.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

class UserDefaultsTest : public QObject
{
    Q_OBJECT

    QString path(const TestEnvironment &env) const { return env.configHome() + QStringLiteral("/d.json"); }

private Q_SLOTS:
    void valueTypesAreKeptApart()
    {
        TestEnvironment env;
        FileUserDefaults defaults(path(env));
        // The string "true" is stored as text, and the readers below must not take it for a
        // boolean.
        defaults.set(QStringLiteral("text"), QStringLiteral("true"));
        defaults.set(QStringLiteral("flag"), true);
        // The explicit size 6 keeps the leading NUL and 0xff bytes; without it the array would
        // stop at the first byte, a NUL, and be empty.
        defaults.set(QStringLiteral("bytes"), QByteArray("\x00\xffjson", 6));

        // A second instance reads back from disk, so the types must survive the file and not only
        // the writer's memory.
        FileUserDefaults reader(path(env));
        QCOMPARE(reader.string(QStringLiteral("text")), QStringLiteral("true"));
        // Each getter answers only for its own type: a stored string gives false as a boolean and
        // no bytes.
        QCOMPARE(reader.boolValue(QStringLiteral("text")), false);
        QCOMPARE(reader.data(QStringLiteral("text")), std::nullopt);

        QCOMPARE(reader.boolValue(QStringLiteral("flag")), true);
        QCOMPARE(reader.string(QStringLiteral("flag")), std::nullopt);

        QCOMPARE(reader.data(QStringLiteral("bytes")), QByteArray("\x00\xffjson", 6));
        QCOMPARE(reader.string(QStringLiteral("bytes")), std::nullopt);

        // A missing key gives no string and false, the same answers as a key of another type.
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
        // The later write wins for the shared key, while the keys each instance wrote alone
        // survive the other's writes.
        second.set(QStringLiteral("shared"), QStringLiteral("second"));
        for (FileUserDefaults *view : {&first, &second}) {
            QCOMPARE(view->string(QStringLiteral("a")), QStringLiteral("1"));
            QCOMPARE(view->string(QStringLiteral("b")), QStringLiteral("2"));
            QCOMPARE(view->string(QStringLiteral("shared")), QStringLiteral("second"));
        }
        second.removeObject(QStringLiteral("a"));
        // A removal by one instance is seen by the other, not hidden behind a value it read
        // earlier.
        QVERIFY(!first.contains(QStringLiteral("a")));
    }

    void displayDataSeesOtherWritersAndReplacesWhole()
    {
        // Display data skips the lock and the sync, yet a change another process made since the
        // last write is still read and kept, and only whole files ever appear under the name.
        TestEnvironment env;
        QDir().mkpath(env.configHome());
        QFile damaged(path(env));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ torn");
        damaged.close();
        // This instance replaces a damaged file and uses display-only sync; the other instance is
        // an ordinary one.
        FileUserDefaults display(path(env), FileUserDefaults::DamagedFile::replace, FileUserDefaults::Sync::displayOnly);
        FileUserDefaults other(path(env));
        QVERIFY(display.set(QStringLiteral("a"), QStringLiteral("1"))); // replaces the damaged file
        QVERIFY(other.set(QStringLiteral("b"), QStringLiteral("2")));
        // This second write must first pick up b from disk, or it would drop it.
        QVERIFY(display.set(QStringLiteral("a"), QStringLiteral("3")));
        for (FileUserDefaults *view : {&display, &other}) {
            QCOMPARE(view->string(QStringLiteral("a")), QStringLiteral("3"));
            QCOMPARE(view->string(QStringLiteral("b")), QStringLiteral("2"));
        }
        // Only d.json remains, hidden files included, so no partly written or temporary file is
        // left beside it.
        QCOMPARE(QDir(env.configHome()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("d.json")});
        QVERIFY(display.problem().isEmpty());
    }

    void damagedFileIsReadAsEmptyAndNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder");
        // The rows are cut-off JSON, non-JSON bytes, a JSON array instead of an object, and a
        // folder at the file's path.
        QTest::newRow("truncated") << QByteArray("{ \"serverURL\": {\"type\":\"string\",\"val") << false;
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0") << false;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }

    void damagedFileIsReadAsEmptyAndNeverOverwritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        TestEnvironment env;
        QDir().mkpath(env.configHome());
        if (folder) {
            QVERIFY(QDir().mkpath(path(env)));
        } else {
            QFile file(path(env));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        FileUserDefaults defaults(path(env));
        QCOMPARE(defaults.string(QStringLiteral("serverURL")), std::nullopt);
        QVERIFY(defaults.isDamaged());
        QVERIFY2(defaults.problem().contains(path(env)), qPrintable(defaults.problem()));
        // A damaged file refuses every write: set and removeObject return false, and storeIfAbsent
        // gives no value.
        QVERIFY(!defaults.set(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!defaults.removeObject(QStringLiteral("serverURL")));
        QCOMPARE(defaults.storeIfAbsent(QStringLiteral("deviceId"), QStringLiteral("D-1")), std::nullopt);

        // The path is still a folder or still a file, and a file still holds exactly its original
        // bytes.
        QVERIFY(QFileInfo(path(env)).isDir() == folder);
        if (!folder) {
            QFile file(path(env));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
        // Folders are listed too, so neither a sibling file nor a moved copy may be left behind.
        QCOMPARE(QDir(env.configHome()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("d.json")});

        // A cache made over the same file replaces it (a folder stays: there is nothing to replace).
        FileUserDefaults cache(path(env), FileUserDefaults::DamagedFile::replace);
        // set succeeds only when there is a file to replace; a folder keeps it failing.
        QCOMPARE(cache.set(QStringLiteral("k"), QStringLiteral("v")), !folder);
        if (!folder)
            QCOMPARE(FileUserDefaults(path(env)).string(QStringLiteral("k")), QStringLiteral("v"));
    }

    void unreadableFileIsNeverOverwritten()
    {
        // Root can read a file with no permission bits, which would leave nothing damaged to test.
        if (::geteuid() == 0)
            QSKIP("root reads files of any mode");
        TestEnvironment env;
        QDir().mkpath(env.configHome());
        QFile file(path(env));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        // An empty permission set makes the file unreadable even to its owner.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        FileUserDefaults defaults(path(env));
        QVERIFY(defaults.isDamaged());
        QVERIFY(!defaults.set(QStringLiteral("k"), QStringLiteral("v")));
        // Two bytes, the original {}, so the refused write changed nothing.
        QCOMPARE(QFileInfo(path(env)).size(), 2);
    }

    void aFailedWriteSaysWhy_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("config home is a file") << "config home";
        QTest::newRow("read-only folder") << "read-only";
    }

    void aFailedWriteSaysWhy()
    {
        QFETCH(QString, blocker);
        TestEnvironment env;
        // Either a file stands where the config folder belongs, or the folder allows reading and
        // listing but not writing.
        if (blocker == QLatin1String("config home")) {
            QFile file(env.configHome());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(env.configHome()));
            QVERIFY(QFile::setPermissions(env.configHome(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        FileUserDefaults defaults(path(env));
        // Nothing counts as damaged before a write is tried, and the problem text stays empty
        // until one fails.
        QVERIFY(!defaults.isDamaged());
        QCOMPARE(defaults.problem(), QString());
        QVERIFY(!defaults.set(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY2(defaults.problem().startsWith(QStringLiteral("The settings could not be saved to ") + path(env)),
                 qPrintable(defaults.problem()));
        // storeIfAbsent gives no value when its write cannot be saved.
        QCOMPARE(defaults.storeIfAbsent(QStringLiteral("deviceId"), QStringLiteral("D-1")), std::nullopt);
        // Write permission is given back at the end; in the config-home row this touches the file
        // standing in the folder's place.
        QFile::setPermissions(env.configHome(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void storeIfAbsentKeepsTheFirstValue()
    {
        // Two instances over one file stand for two processes starting together.
        TestEnvironment env;
        FileUserDefaults first(path(env));
        FileUserDefaults second(path(env));
        // This instance reads before the other stores, so its earlier view lacks the key.
        QCOMPARE(second.string(QStringLiteral("deviceId")), std::nullopt); // read before the other stores
        QCOMPARE(first.storeIfAbsent(QStringLiteral("deviceId"), QStringLiteral("FIRST")), QStringLiteral("FIRST"));
        // Even so, its storeIfAbsent returns FIRST, the value the other instance wrote, and its
        // own candidate is dropped.
        QCOMPARE(second.storeIfAbsent(QStringLiteral("deviceId"), QStringLiteral("SECOND")), QStringLiteral("FIRST"));
        QCOMPARE(FileUserDefaults(path(env)).string(QStringLiteral("deviceId")), QStringLiteral("FIRST"));
        QCOMPARE(second.problem(), QString());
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
        // Provisioning creates the container folder; the missing row creates nothing.
        if (setup == QLatin1String("dir"))
            QVERIFY(FileUserDefaults::provisionSuite(group));
        // A plain file where the container folder belongs counts as no container.
        if (setup == QLatin1String("file")) {
            QDir().mkpath(QFileInfo(container).absolutePath());
            QFile blocker(container);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const auto suite = UserDefaults::suite(group);
        QCOMPARE(bool(suite), available);
        if (suite) {
            // Two lookups return the same object, so a value written through one is read through
            // the next.
            QCOMPARE(UserDefaults::suite(group), suite); // one object keeps the file's values cached
            QVERIFY(suite->set(QStringLiteral("k"), QByteArray("v")));
            QCOMPARE(UserDefaults::suite(group)->data(QStringLiteral("k")), QByteArray("v"));
        }
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
