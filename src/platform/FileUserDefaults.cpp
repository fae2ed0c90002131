#include "platform/FileUserDefaults.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QSaveFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kString = QStringLiteral("string");
const QString kBool = QStringLiteral("bool");
const QString kData = QStringLiteral("data");

QJsonObject entry(const QString &type, const QJsonValue &value)
{
    return QJsonObject{{kType, type}, {kValue, value}};
}

std::optional<QJsonValue> typedValue(const QJsonObject &all, const QString &key, const QString &type)
{
    const QJsonValue slot = all.value(key);
    if (!slot.isObject())
        return std::nullopt;
    const QJsonObject object = slot.toObject();
    if (object.value(kType).toString() != type)
        return std::nullopt;
    return object.value(kValue);
}

QString suiteFileName() { return QStringLiteral("defaults.json"); }
}

FileUserDefaults::FileUserDefaults(QString filePath, DamagedFile damaged, Sync sync)
    : m_path(std::move(filePath))
    , m_damagedFile(damaged)
    , m_sync(sync)
{
}

FileUserDefaults::FileStamp FileUserDefaults::stamp() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return FileStamp{true, st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                     qint64(st.st_size)};
}

FileUserDefaults::Loaded FileUserDefaults::load() const
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir())
        return {{}, QStringLiteral("it is a folder, not a file")};
    // The file is only ever replaced by rename, so whatever we open is a complete version.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return {{}, QStringLiteral("it is not valid JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject())
        return {{}, QStringLiteral("it does not hold a settings object")};
    return {document.object(), {}};
}

QString FileUserDefaults::damageText(const QString &damage) const
{
    return QStringLiteral("The settings file %1 cannot be read: %2. It has been left as it is; fix or remove it.")
        .arg(m_path, damage);
}

void FileUserDefaults::refreshCache() const
{
    // Only when another process replaced the file since we last saw it is it read again; the
    // values kept from our own last write are what is on disk otherwise.
    const FileStamp now = stamp();
    if (now == m_cacheStamp)
        return;
    Loaded loaded = load();
    m_cache = std::move(loaded.values);
    m_damage = std::move(loaded.damage);
    m_cacheStamp = now;
}

QJsonObject FileUserDefaults::current() const
{
    std::lock_guard lock(m_mutex);
    refreshCache();
    return m_cache;
}

QString FileUserDefaults::problem() const
{
    current();
    std::lock_guard lock(m_mutex);
    return m_damage.isEmpty() ? m_writeProblem : damageText(m_damage);
}

bool FileUserDefaults::isDamaged() const
{
    current();
    std::lock_guard lock(m_mutex);
    return !m_damage.isEmpty();
}

std::optional<QString> FileUserDefaults::string(const QString &key) const
{
    const auto value = typedValue(current(), key, kString);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

bool FileUserDefaults::boolValue(const QString &key) const
{
    const auto value = typedValue(current(), key, kBool);
    return value && value->toBool(false);
}

std::optional<QByteArray> FileUserDefaults::data(const QString &key) const
{
    const auto value = typedValue(current(), key, kData);
    if (!value || !value->isString())
        return std::nullopt;
    return QByteArray::fromBase64(value->toString().toLatin1());
}

bool FileUserDefaults::contains(const QString &key) const
{
    return current().contains(key);
}

bool FileUserDefaults::set(const QString &key, const QString &value)
{
    return write(key, entry(kString, value));
}

bool FileUserDefaults::set(const QString &key, bool value)
{
    return write(key, entry(kBool, value));
}

bool FileUserDefaults::set(const QString &key, const QByteArray &value)
{
    return write(key, entry(kData, QString::fromLatin1(value.toBase64())));
}

bool FileUserDefaults::removeObject(const QString &key)
{
    return write(key, std::nullopt);
}

bool FileUserDefaults::synchronize()
{
    return true;
}

bool FileUserDefaults::modify(const std::function<bool(QJsonObject &)> &change)
{
    const auto failed = [this](const QString &reason) {
        m_writeProblem = QStringLiteral("The settings could not be saved to %1: %2.").arg(m_path, reason);
        return false;
    };
    if (m_sync == Sync::displayOnly)
        return modifyDisplayOnly(change);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("the folder %1 cannot be created").arg(folder));

    // Serialise read-merge-replace against other processes so no one's key is lost.
    QLockFile fileLock(m_path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10000);
    if (!fileLock.tryLock(5000)) {
        return failed(fileLock.error() == QLockFile::LockFailedError
                          ? QStringLiteral("another process kept the settings locked")
                          : QStringLiteral("the settings cannot be locked in %1").arg(folder));
    }

    Loaded onDisk = load();
    if (!onDisk.damage.isEmpty() && m_damagedFile == DamagedFile::replace && !QFileInfo(m_path).isDir())
        onDisk = Loaded{};
    if (!onDisk.damage.isEmpty()) {
        m_damage = onDisk.damage;
        m_cache = QJsonObject{};
        m_cacheStamp = stamp();
        return false;
    }
    if (!change(onDisk.values)) {
        m_cache = onDisk.values;
        m_damage.clear();
        m_cacheStamp = stamp();
        return true;
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    out.write(QJsonDocument(onDisk.values).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return failed(out.errorString());
    m_writeProblem.clear();
    m_cache = onDisk.values;
    m_damage.clear();
    m_cacheStamp = stamp();
    return true;
}

bool FileUserDefaults::replaceFile(const QJsonObject &values, QString *error) const
{
    const auto failed = [error] {
        const int reason = errno; // kept for the caller, which looks for a missing folder
        *error = QString::fromLocal8Bit(std::strerror(reason));
        errno = reason;
        return false;
    };
    // A fresh temporary beside the file, swapped in whole: readers see the old or the new version.
    // Plain calls rather than a temporary-file object: this runs after every scheduled alarm.
    const QByteArray target = QFile::encodeName(m_path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // Readable like a file QSaveFile makes: the container itself is private to the user.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return failed();
    }
    if (fd < 0)
        return failed();
    // Removes the temporary after a failure, keeping the failure's errno.
    const auto discarded = [&](int reason) {
        ::unlink(temporary.constData());
        errno = reason;
        return failed();
    };
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Indented);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int reason = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return discarded(reason);
        }
        written += n;
    }
    if (::close(fd) != 0)
        return discarded(errno);
    // Swapped with the old file rather than renamed over it: ext4 writes a renamed-over file's
    // data out at once (for programs that never sync), the very wait this unsynced display data
    // is spared. The old version, now under the temporary name, is removed after.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.constData());
        return true;
    }
    // No file to swap with yet, or a file system that cannot swap.
    if (::rename(temporary.constData(), target.constData()) != 0)
        return discarded(errno);
    return true;
}

bool FileUserDefaults::modifyDisplayOnly(const std::function<bool(QJsonObject &)> &change)
{
    const auto failed = [this](const QString &reason) {
        m_writeProblem = QStringLiteral("The settings could not be saved to %1: %2.").arg(m_path, reason);
        return false;
    };
    refreshCache();
    if (!m_damage.isEmpty()) {
        if (m_damagedFile == DamagedFile::keep || QFileInfo(m_path).isDir())
            return false;
        m_cache = QJsonObject{};
    }
    QJsonObject values = m_cache;
    if (!change(values))
        return true;
    QString error;
    // The folder is tried only when the write finds it missing: this runs after every alarm.
    bool replaced = replaceFile(values, &error);
    if (!replaced && errno == ENOENT) {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            return failed(QStringLiteral("its folder cannot be created"));
        replaced = replaceFile(values, &error);
    }
    if (!replaced)
        return failed(error);
    m_writeProblem.clear();
    m_cache = std::move(values);
    m_damage.clear();
    m_cacheStamp = stamp();
    return true;
}

bool FileUserDefaults::write(const QString &key, const std::optional<QJsonObject> &value)
{
    std::lock_guard lock(m_mutex);
    const auto apply = [&](QJsonObject &values) {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        return true;
    };
    if (modify(apply))
        return true;
    // Kept for this process either way; a later change on disk takes over.
    apply(m_cache);
    return false;
}

std::optional<QString> FileUserDefaults::storeIfAbsent(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    std::optional<QString> result;
    // Read again under the file lock: another process may have stored a value since we looked.
    const bool persisted = modify([&](QJsonObject &values) {
        if (const auto stored = typedValue(values, key, kString); stored && stored->isString()) {
            result = stored->toString();
            return false;
        }
        values.insert(key, entry(kString, value));
        result = value;
        return true;
    });
    return persisted ? result : std::nullopt;
}

bool FileUserDefaults::canOpenSuite(const QString &suiteName)
{
    const QFileInfo container(Paths::appGroupContainer(suiteName));
    return !suiteName.isEmpty() && container.isDir() && container.isWritable();
}

std::shared_ptr<UserDefaults> FileUserDefaults::openSuite(const QString &suiteName)
{
    if (!canOpenSuite(suiteName))
        return nullptr;
    // One object per file for the process's lifetime: its cache spares every write and read a
    // parse of the file while no other process changed it.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<FileUserDefaults>> opened;
    const QString path = Paths::appGroupContainer(suiteName) + QLatin1Char('/') + suiteFileName();
    std::lock_guard lock(mutex);
    auto &suite = opened[path];
    // The suite holds what the app writes whole on every change (the widget's snapshot), display
    // data: a damaged file is replaced rather than left to block every later write, and a write
    // need not wait for the disk.
    if (!suite)
        suite = std::make_shared<FileUserDefaults>(path, DamagedFile::replace, Sync::displayOnly);
    return suite;
}

bool FileUserDefaults::provisionSuite(const QString &suiteName)
{
    return QDir().mkpath(Paths::appGroupContainer(suiteName));
}
