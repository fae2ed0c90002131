#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Key-value defaults with the value types kept apart: a text is never read back as bytes or a
// boolean, and the reverse. One store is the app's standard defaults; others are app-group suites
// shared with the widget.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // Each lookup answers only for a value of its own type; any other type reads as absent.
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual bool boolValue(const QString &key) const = 0; // absent or not a boolean: false
    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;

    // Writes replace the key's value whole. They return false when the value could not be
    // persisted; it is then still seen by this process until the store changes on disk.
    virtual bool set(const QString &key, const QString &value) = 0;
    virtual bool set(const QString &key, bool value) = 0;
    virtual bool set(const QString &key, const QByteArray &value) = 0;
    bool set(const QString &key, const char *value) = delete; // would silently pick the bool overload
    virtual bool removeObject(const QString &key) = 0;

    // The text stored under `key`; when there is none, `value` is stored and returned, in one step
    // that no other process can interleave with. nullopt when the value could not be stored.
    virtual std::optional<QString> storeIfAbsent(const QString &key, const QString &value);

    // Why the store cannot be trusted, in words for the user: its file exists but cannot be read
    // (it is then never written, so nothing in it is lost), or the last write did not reach the
    // disk. Empty when all is well.
    virtual QString problem() const { return {}; }
    // Whether existing values could not be read at all; the store is then read-only and empty.
    virtual bool isDamaged() const { return false; }

    // Every write is already durable; kept for callers that ask for a flush explicitly.
    virtual bool synchronize() = 0;

    // The process-wide standard store, chosen at start-up (see Platform::install*).
    static UserDefaults &standard();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

    // The app-group suite named `suiteName`, or null when its container is missing or not writable.
    static std::shared_ptr<UserDefaults> suite(const QString &suiteName);
    using SuiteFactory = std::shared_ptr<UserDefaults> (*)(const QString &);
    static void setSuiteFactory(SuiteFactory factory);
};
