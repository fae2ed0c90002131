#pragma once

#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <functional>
#include <mutex>
#include <sys/types.h>

// Defaults kept in one JSON file whose values carry their type. Every write locks the file against
// other processes, merges into what is on disk and replaces the file atomically, so between
// processes the last write of a key wins and a reader never sees a half-written file. Reads pick
// up other processes' writes by noticing that the file was replaced. A file that exists but cannot
// be read or parsed is read as empty and, unless the store was made over a cache, never replaced.
// A store of display data (the app-group suite) trades the lock and the sync for speed: see Sync.
class FileUserDefaults : public UserDefaults
{
public:
    // What a write does to a file that cannot be read: keep it (the user's settings may exist
    // nowhere else) or replace it (a cache that the app rewrites whole anyway).
    enum class DamagedFile { keep, replace };
    // How a write reaches the disk. `durable`: under the cross-process lock, merged into what is
    // on disk, synced before the rename. `displayOnly`: for data that is rewritten whole again and
    // again and only shown (the widget's snapshot): no lock, the disk is read again only when the
    // file changed since this object last saw it, and the atomic rename is not synced, so a crash
    // may bring back the previous version but never a torn one.
    enum class Sync { durable, displayOnly };
    explicit FileUserDefaults(QString filePath, DamagedFile damaged = DamagedFile::keep, Sync sync = Sync::durable);

    std::optional<QString> string(const QString &key) const override;
    bool boolValue(const QString &key) const override;
    std::optional<QByteArray> data(const QString &key) const override;
    bool contains(const QString &key) const override;
    bool set(const QString &key, const QString &value) override;
    bool set(const QString &key, bool value) override;
    bool set(const QString &key, const QByteArray &value) override;
    bool removeObject(const QString &key) override;
    std::optional<QString> storeIfAbsent(const QString &key, const QString &value) override;
    bool synchronize() override;
    QString problem() const override;
    bool isDamaged() const override;

    QString filePath() const { return m_path; }

    // The app-group suite under $XDG_DATA_HOME, or null when its container cannot be used.
    static std::shared_ptr<UserDefaults> openSuite(const QString &suiteName);
    static bool canOpenSuite(const QString &suiteName);
    // Creates the app-group container, as installing the entitled app does.
    static bool provisionSuite(const QString &suiteName);

private:
    struct FileStamp {
        bool exists = false;
        ino_t inode = 0;
        qint64 mtimeNs = 0;
        qint64 size = 0;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    // What is on disk: the values, or why they cannot be read.
    struct Loaded {
        QJsonObject values;
        QString damage; // empty when the file is missing or holds a settings object
    };
    FileStamp stamp() const;
    Loaded load() const;
    void refreshCache() const;                       // re-reads the file if it changed; lock held
    QJsonObject current() const;                     // refreshed from disk when the file changed
    bool write(const QString &key, const std::optional<QJsonObject> &entry);
    // Locks the file against other processes, lets `change` edit what is on disk and, when it says
    // it changed something, replaces the file with the result. Returns false, leaving the file
    // alone, when anything fails.
    bool modify(const std::function<bool(QJsonObject &)> &change);
    bool modifyDisplayOnly(const std::function<bool(QJsonObject &)> &change);
    bool replaceFile(const QJsonObject &values, QString *error) const;
    QString damageText(const QString &damage) const;

    QString m_path;
    DamagedFile m_damagedFile;
    Sync m_sync;
    mutable std::mutex m_mutex;
    mutable QJsonObject m_cache;
    mutable FileStamp m_cacheStamp;
    mutable QString m_damage;
    QString m_writeProblem;
};
