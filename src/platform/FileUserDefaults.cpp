#include "platform/FileUserDefaults.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <sys/stat.h>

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

FileUserDefaults::FileUserDefaults(QString filePath)
    : m_path(std::move(filePath))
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

QJsonObject FileUserDefaults::parse(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject{};
}

QJsonObject FileUserDefaults::current() const
{
    std::lock_guard lock(m_mutex);
    const FileStamp now = stamp();
    if (!(now == m_cacheStamp)) {
        // The file is only ever replaced by rename, so whatever we open is a complete version.
        QFile file(m_path);
        if (now.exists && file.open(QIODevice::ReadOnly)) {
            m_cache = parse(file.readAll());
            m_cacheStamp = now;
        } else if (!now.exists) {
            m_cache = QJsonObject{};
            m_cacheStamp = now;
        }
    }
    return m_cache;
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

bool FileUserDefaults::write(const QString &key, const std::optional<QJsonObject> &value)
{
    std::lock_guard lock(m_mutex);
    QDir().mkpath(QFileInfo(m_path).absolutePath());

    // Serialise read-merge-replace against other processes so no one's key is lost.
    QLockFile fileLock(m_path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10000);
    const bool locked = fileLock.tryLock(5000);

    QJsonObject onDisk;
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            onDisk = parse(file.readAll());
    }
    if (value)
        onDisk.insert(key, *value);
    else
        onDisk.remove(key);

    bool persisted = false;
    if (locked) {
        QSaveFile out(m_path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QJsonDocument(onDisk).toJson(QJsonDocument::Indented));
            persisted = out.commit();
        }
    }
    // Keep the value for this process either way; a later change on disk takes over.
    if (persisted) {
        m_cache = onDisk;
        m_cacheStamp = stamp();
    } else {
        if (value)
            m_cache.insert(key, *value);
        else
            m_cache.remove(key);
    }
    return persisted;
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
    return std::make_shared<FileUserDefaults>(Paths::appGroupContainer(suiteName) + QLatin1Char('/')
                                              + suiteFileName());
}

bool FileUserDefaults::provisionSuite(const QString &suiteName)
{
    return QDir().mkpath(Paths::appGroupContainer(suiteName));
}
