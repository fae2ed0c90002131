/*
 * Tests importing a picked alarm sound into the user's sounds folder, the duration reading that
 * enforces its length limit, and the two sounds the build ships. Each test creates a
 * TestEnvironment and writes SoundFiles fixture bytes into a temporary folder as the picked file.
 * It then calls SoundLibrary::importAlarmSound and inspects the folder through
 * Paths::userSoundsFolder. Data rows pair a file name and bytes with either the expected stored
 * name or the exact refusal text, so one test body covers both outcomes.
 * AudioAsset::durationSeconds is also checked directly, including NaN for content it cannot
 * measure.
 */
#include "delivery/SoundLibrary.h"
#include "platform/AudioAsset.h"
#include "platform/Paths.h"
#include "support/SoundFiles.h"
#include "support/TestEnvironment.h"
#include "support/VorlaneProcess.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <cmath>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty fixture instead of stopping the test here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists files, hidden ones included, sorted by name so comparisons against a QStringList do not
// depend on directory order; a folder that does not exist gives an empty list, which the refusal
// rows rely on.
QStringList soundsFolderEntries()
{
    return QDir(Paths::userSoundsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
}

// Each _data slot feeds its rows to the slot of the same name without the suffix, and every row
// runs the test body once.
class SoundLibraryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importChecksFormatAndLength_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("importedName"); // empty when the import must fail
        QTest::addColumn<QString>("failure");
        // The number before this tail is the rounded length, so 30.4 s reports 30 and 30.5 s
        // reports 31, yet both are refused: the limit is checked against the unrounded length.
        const QString suffix = QStringLiteral(" seconds. iOS alarm sounds must be 30 seconds or shorter.");
        // Exactly 30.0 s passes, so the limit is inclusive.
        QTest::newRow("exactly 30 s") << "thirty.wav" << SoundFiles::wav(30.0) << "vorlane-selected.wav" << "";
        QTest::newRow("30.4 s names 30") << "long.wav" << SoundFiles::wav(30.4) << "" << "Sound is 30" + suffix;
        QTest::newRow("30.5 s names 31") << "longer.wav" << SoundFiles::wav(30.5) << "" << "Sound is 31" + suffix;
        // A file whose length cannot be read is accepted, as long as its extension is supported.
        QTest::newRow("unreadable length passes") << "mystery.wav" << SoundFiles::garbage() << "vorlane-selected.wav" << "";
        // The extension is matched regardless of case, and the stored name is lower case, as the
        // aiff row also shows.
        QTest::newRow("upper-case extension") << "Alarm.WAV" << SoundFiles::wav(3) << "vorlane-selected.wav" << "";
        QTest::newRow("mp3") << "tune.mp3" << SoundFiles::mp3(4) << "vorlane-selected.mp3" << "";
        // Non-audio bytes under an aiff name are accepted, so acceptance here rests on the
        // extension alone.
        QTest::newRow("aiff by extension") << "old.AIFF" << SoundFiles::garbage() << "vorlane-selected.aiff" << "";
        // A real, short flac: refused for its format, not its content.
        QTest::newRow("flac") << "short.flac" << SoundFiles::flac(10) << "" << "Unsupported sound format: flac";
        // A name with no dot gets its own message instead of an empty format name.
        QTest::newRow("no extension") << "alarm" << SoundFiles::wav(3) << "" << "Unsupported sound format: missing extension";
        // Sixty seconds of wav under an .ogg name is refused for its format, so the format check
        // comes before the length check.
        QTest::newRow("long and unsupported") << "long.ogg" << SoundFiles::wav(60) << "" << "Unsupported sound format: ogg";
    }

    void importChecksFormatAndLength()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, importedName);
        QFETCH(QString, failure);
        // The environment must exist before Paths is asked, because the sounds folder is resolved
        // under its data home.
        TestEnvironment env;
        QTemporaryDir picked;
        const QString source = picked.filePath(fileName);
        QVERIFY(SoundFiles::write(source, bytes));
        // Starts with no sounds folder, so a successful import must create it.
        QVERIFY(!QFileInfo::exists(Paths::userSoundsFolder()));

        const Result<QString> imported = SoundLibrary::importAlarmSound(source);
        if (importedName.isEmpty()) {
            QVERIFY(!imported);
            QCOMPARE(imported.error().domain, SoundLibrary::errorDomain);
            QCOMPARE(imported.error().description, failure);
            // Refused before anything is written.
            QCOMPARE(soundsFolderEntries(), QStringList());
            return;
        }
        // On failure, the import's own error description becomes the test message.
        QVERIFY2(imported, qPrintable(imported ? QString() : imported.error().description));
        QCOMPARE(*imported, importedName);
        // The folder is made on the first import, under the app's data area.
        QCOMPARE(Paths::userSoundsFolder(), env.dataHome() + QStringLiteral("/vorlane/Library/Sounds"));
        QCOMPARE(soundsFolderEntries(), QStringList{importedName});
        QCOMPARE(readAll(Paths::userSoundsFolder() + QLatin1Char('/') + importedName), bytes);
        QCOMPARE(readAll(source), bytes); // copied, not moved
    }

    // Stored names depend only on the extension: a second mp3 overwrites the first, while a wav
    // adds a second file beside it.
    void oneFilePerExtension()
    {
        TestEnvironment env;
        QTemporaryDir picked;
        const QString first = picked.filePath(QStringLiteral("first.mp3"));
        const QString second = picked.filePath(QStringLiteral("second.mp3"));
        const QString wav = picked.filePath(QStringLiteral("third.wav"));
        QVERIFY(SoundFiles::write(first, SoundFiles::mp3(2)));
        QVERIFY(SoundFiles::write(second, SoundFiles::mp3(5)));
        QVERIFY(SoundFiles::write(wav, SoundFiles::wav(1)));

        // value_or yields an empty string on failure, which then shows up in the comparison.
        QCOMPARE(SoundLibrary::importAlarmSound(first).value_or(QString()), QStringLiteral("vorlane-selected.mp3"));
        QCOMPARE(SoundLibrary::importAlarmSound(second).value_or(QString()), QStringLiteral("vorlane-selected.mp3"));
        const QString mp3Path = Paths::userSoundsFolder() + QStringLiteral("/vorlane-selected.mp3");
        // The second mp3's bytes have replaced the first one's.
        QCOMPARE(readAll(mp3Path), SoundFiles::mp3(5));

        QCOMPARE(SoundLibrary::importAlarmSound(wav).value_or(QString()), QStringLiteral("vorlane-selected.wav"));
        QCOMPARE(soundsFolderEntries(), (QStringList{"vorlane-selected.mp3", "vorlane-selected.wav"}));
        // The later wav import left the mp3 untouched.
        QCOMPARE(readAll(mp3Path), SoundFiles::mp3(5));
    }

    // A source that passes the checks but cannot be copied must leave the earlier imported file of
    // that extension in place.
    void aFailedCopyKeepsTheEarlierSound()
    {
        TestEnvironment env;
        QTemporaryDir picked;
        const QString good = picked.filePath(QStringLiteral("good.wav"));
        QVERIFY(SoundFiles::write(good, SoundFiles::wav(2)));
        QVERIFY(SoundLibrary::importAlarmSound(good));
        // Passes the format and length checks (no readable length) but cannot be read as a file.
        const QString unreadable = picked.filePath(QStringLiteral("folder.wav"));
        // A directory with a supported extension: it has no measurable length, so only the copy
        // can fail.
        QVERIFY(QDir().mkpath(unreadable));

        const Result<QString> imported = SoundLibrary::importAlarmSound(unreadable);
        QVERIFY(!imported);
        QVERIFY(!imported.error().description.isEmpty());
        // The error comes from the copy step rather than SoundLibrary's own checks, so its domain
        // differs from SoundLibrary::errorDomain.
        QVERIFY(imported.error().domain != SoundLibrary::errorDomain);
        // The earlier sound is still present with its original bytes, so the failed copy neither
        // removed nor truncated it.
        QCOMPARE(soundsFolderEntries(), QStringList{"vorlane-selected.wav"});
        QCOMPARE(readAll(Paths::userSoundsFolder() + QStringLiteral("/vorlane-selected.wav")), SoundFiles::wav(2));
    }

    void durationIsReadFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<double>("seconds"); // NaN: unknown
        QTest::newRow("wav") << SoundFiles::wav(30.4) << "wav" << 30.4;
        // A flac's length is read from its header even though importing one is refused.
        QTest::newRow("flac header") << SoundFiles::flac(10) << "flac" << 10.0;
        QTest::newRow("not audio") << SoundFiles::garbage() << "wav" << std::nan("");
    }

    void durationIsReadFromTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(double, seconds);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sound.") + extension);
        QVERIFY(SoundFiles::write(path, bytes));
        const double measured = AudioAsset::durationSeconds(path);
        // NaN never compares equal, so the unknown case is checked with isnan instead of a
        // tolerance.
        if (std::isnan(seconds))
            QVERIFY2(std::isnan(measured), qPrintable(QString::number(measured)));
        else
            QVERIFY2(std::abs(measured - seconds) < 0.01, qPrintable(QString::number(measured)));
    }

    // The two sounds the build makes, where the programs look for them beside their own folder.
    void builtInSoundsAreShortAndTheLoudOneIsLouder()
    {
        // The sounds folder is found relative to the built program's own directory.
        const QString folder = QFileInfo(vorlaneBinary()).dir().filePath(QStringLiteral("../share/vorlane/sounds"));
        auto loudness = [](const QByteArray &wav) {
            // 16-bit PCM after the 44-byte header: root mean square of the samples, full scale 1.
            const auto *samples = reinterpret_cast<const qint16 *>(wav.constData() + 44);
            // Bytes past the header divided by two bytes per sample; for example, a 1044-byte file
            // holds 500 samples.
            const qsizetype count = (wav.size() - 44) / 2;
            double sum = 0;
            for (qsizetype i = 0; i < count; ++i)
                sum += double(samples[i]) * samples[i];
            // An empty body gives 0 instead of dividing by zero; dividing by 32768 maps full-scale
            // 16-bit samples to about 1.
            return count ? std::sqrt(sum / count) / 32768.0 : 0.0;
        };
        QMap<QString, double> rms;
        for (const QString name : {QStringLiteral("vorlane-normal.wav"), QStringLiteral("vorlane-loud.wav")}) {
            const QString path = folder + QLatin1Char('/') + name;
            const QByteArray bytes = readAll(path);
            QVERIFY2(bytes.startsWith("RIFF"), qPrintable(path));
            const double seconds = AudioAsset::durationSeconds(path);
            // Each built-in sound lasts at least 5 s and no longer than the import limit.
            QVERIFY2(seconds >= 5 && seconds <= SoundLibrary::maximumSeconds, qPrintable(QString::number(seconds)));
            rms.insert(name, loudness(bytes));
            // 0.05 of full scale is the floor counted as audible.
            QVERIFY2(rms.value(name) > 0.05, "audible");
        }
        // For example, a normal sound at 0.2 RMS requires the loud one to exceed 0.3.
        QVERIFY(rms.value("vorlane-loud.wav") > 1.5 * rms.value("vorlane-normal.wav"));
    }

    // mp3 length is measured to within half a second, and a 40 s mp3 is refused for its length,
    // just as a long wav is.
    void mp3LengthIsReadToo()
    {
        TestEnvironment env;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.mp3"));
        QVERIFY(SoundFiles::write(path, SoundFiles::mp3(40)));
        const double measured = AudioAsset::durationSeconds(path);
        QVERIFY2(std::abs(measured - 40) < 0.5, qPrintable(QString::number(measured)));
        const Result<QString> imported = SoundLibrary::importAlarmSound(path);
        QVERIFY(!imported);
        // Compared by error code rather than message text.
        QCOMPARE(imported.error().code, int(SoundLibrary::tooLong));
    }
};

QTEST_GUILESS_MAIN(SoundLibraryTest)
#include "tst_soundlibrary.moc"
