// The settings file, as another process or an editor may have left it: every key reads as its own
// type or not at all, and a write keeps the other keys and reads back.
#include "FuzzCheck.h"

#include "platform/FileUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
QString settingsPath()
{
    // In memory where there is a tmpfs: every write syncs the file, which on a disk would make
    // the sync, not the parsing, what the fuzzer spends its time on.
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/vorlane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/vorlane-fuzz-XXXXXX"));
    return folder.path() + QStringLiteral("/defaults.json");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    {
        QFile file(settingsPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    FileUserDefaults defaults(settingsPath());
    const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        FUZZ_CHECK(defaults.contains(it.key()));
        const int types = int(defaults.string(it.key()).has_value()) + int(defaults.data(it.key()).has_value());
        FUZZ_CHECK(types <= 1);
        defaults.boolValue(it.key());
    }

    const QString probe = QStringLiteral("fuzz.probe");
    if (!defaults.set(probe, QStringLiteral("written")))
        return 0;
    FUZZ_CHECK(defaults.string(probe) == QStringLiteral("written"));
    FileUserDefaults reread(settingsPath());
    FUZZ_CHECK(reread.string(probe) == QStringLiteral("written"));
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() != probe)
            FUZZ_CHECK(reread.contains(it.key()));
    }
    return 0;
}
