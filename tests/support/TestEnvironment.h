#pragma once

#include "platform/Failure.h"
#include "platform/SecureCredentialStore.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class ServiceStore;
class RecordingWidgetCenter;

// Gives one test function a world of its own: XDG dirs in a temporary folder, fresh defaults, a
// fresh service store, the Linux alarm, notification and Screen Time services over it, no permission prompt,
// the real clock and OS level, and a keyring service name no other test uses. Restores the
// defaults of the platform layer when it goes away.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;
    std::shared_ptr<ServiceStore> serviceStore() const { return m_store; }
    QString keyringService() const { return m_keyringService; }
    // Widget reload requests made during the test, in order.
    RecordingWidgetCenter &widgetCenter() const { return *m_widgetCenter; }
    // Creates the app-group container the widget shares, as installing the app does.
    void provisionAppGroup() const;

    // Re-creates the standard defaults object over the same file, as a new process would see it.
    void reopenDefaults();

    // Puts a folder where the service store's file belongs and points the alarm, notification and
    // Screen Time services at the shared store, so every call of theirs fails to open it until
    // repairServiceStore(). Returns the failure's description.
    QString breakServiceStore();
    void repairServiceStore();

    // Environment for a child `vorlane` process that shares this world.
    QProcessEnvironment processEnvironment() const;

    // Every file under the XDG dirs whose bytes contain `needle`.
    QStringList filesContaining(const QByteArray &needle) const;

    // This world's alarm service daemon (started on demand under a bus name of its own) and the
    // app window's bus name: the process holding each, 0 when none.
    static uint alarmServicePid();
    static uint appWindowPid();
    // Ends the process holding `name` and waits until the name is free.
    static void stopOwnerOf(const QString &name, int signal);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData;
    std::shared_ptr<ServiceStore> m_store;
    QString m_keyringService;
    std::shared_ptr<RecordingWidgetCenter> m_widgetCenter;
};

// A secure store that behaves like a session with no keyring: every call fails.
class UnavailableCredentialStore : public SecureCredentialStore
{
public:
    Result<std::optional<QString>> read(const QString &) override { return fail(failure()); }
    Result<void> write(const QString &, const QString &) override { return fail(failure()); }
    Result<void> remove(const QString &) override { return fail(failure()); }
    static Failure failure()
    {
        return Failure::make(failureDomain, 1, QStringLiteral("No keyring service is available"));
    }
};

// An in-memory secure store for tests that are not about the keyring.
class MemoryCredentialStore : public SecureCredentialStore
{
public:
    Result<std::optional<QString>> read(const QString &item) override
    {
        if (!items.contains(item))
            return std::optional<QString>();
        return std::optional<QString>(items.value(item));
    }
    Result<void> write(const QString &item, const QString &secret) override
    {
        items.insert(item, secret);
        return {};
    }
    Result<void> remove(const QString &item) override
    {
        items.remove(item);
        return {};
    }
    QMap<QString, QString> items;
};
