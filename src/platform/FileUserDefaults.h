#pragma once

#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <mutex>
#include <sys/types.h>

// Defaults kept in one JSON file whose values carry their type. Every write locks the file against
// other processes, merges into what is on disk and replaces the file atomically, so between
// processes the last write of a key wins and a reader never sees a half-written file. Reads pick
// up other processes' writes by noticing that the file was replaced.
class FileUserDefaults : public UserDefaults
{
public:
    explicit FileUserDefaults(QString filePath);

    std::optional<QString> string(const QString &key) const override;
    bool boolValue(const QString &key) const override;
    std::optional<QByteArray> data(const QString &key) const override;
    bool contains(const QString &key) const override;
    bool set(const QString &key, const QString &value) override;
    bool set(const QString &key, bool value) override;
    bool set(const QString &key, const QByteArray &value) override;
    bool removeObject(const QString &key) override;
    bool synchronize() override;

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
    FileStamp stamp() const;
    QJsonObject current() const;                     // refreshed from disk when the file changed
    static QJsonObject parse(const QByteArray &bytes);
    bool write(const QString &key, const std::optional<QJsonObject> &entry);

    QString m_path;
    mutable std::mutex m_mutex;
    mutable QJsonObject m_cache;
    mutable FileStamp m_cacheStamp;
};
