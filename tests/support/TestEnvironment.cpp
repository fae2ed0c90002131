/*
 * Builds one test's isolated world and takes it down again. The constructor points the XDG
 * variables at a temporary folder, picks bus names unique to this instance, opens a fresh service
 * store, and installs these as the shared objects: store-backed notification, alarm and
 * authorization services, a keyring store under a random service name and a recording widget
 * center. The destructor stops processes holding this world's bus names and removes the token from
 * the keyring. It then clears every shared object and override, drops the store and puts the old
 * XDG values back.
 */
#include "support/TestEnvironment.h"

#include "support/RecordingWidgetCenter.h"
#include "platform/WidgetCenter.h"
#include "shared/SharedTaskStore.h"

#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/AuthorizationCenter.h"
#include "platform/Clock.h"
#include "platform/FileUserDefaults.h"
#include "platform/OperatingSystem.h"
#include "platform/Paths.h"
#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"
#include "platform/UUID.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"

#include <QDir>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QUuid>
#include <QtTest/QTest>
#include <csignal>

// The caller's XDG values are saved before the body overwrites them. m_dir is declared before
// these members, so the temporary folder already exists when configHome() and dataHome() read its
// path.
TestEnvironment::TestEnvironment()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    // Bus names of this world's own: tests share one session bus, and each daemon serves the
    // store under its own XDG_DATA_HOME.
    const QString world = QStringLiteral("org.vorlane.test.w") + QUuid::createUuid().toString(QUuid::Id128);
    // The "w" keeps the next name element from starting with one of the UUID's hex digits, which
    // D-Bus forbids. Both names share one random prefix, e.g. org.vorlane.test.w<32
    // hex>.AlarmService.
    qputenv("VORLANE_ALARM_SERVICE_NAME", (world + QStringLiteral(".AlarmService")).toUtf8());
    qputenv("VORLANE_APP_SERVICE_NAME", (world + QStringLiteral(".Vorlane")).toUtf8());
    // A binary path already given in the outer environment wins; the build-time default is used
    // only when the variable is unset or empty.
    if (qEnvironmentVariableIsEmpty("VORLANE_ALARMD_BINARY"))
        qputenv("VORLANE_ALARMD_BINARY", VORLANE_TEST_ALARMD_BINARY);
    if (qEnvironmentVariableIsEmpty("VORLANE_BINARY"))
        qputenv("VORLANE_BINARY", VORLANE_TEST_APP_BINARY);
    reopenDefaults();
    UserDefaults::setSuiteFactory(nullptr);
    auto store = ServiceStore::open();
    if (!store)
        qFatal("service store: %s", qPrintable(store.error().description));
    m_store = *store;
    ServiceStore::setShared(m_store);
    // All three services wrap the same store object that serviceStore() hands to the test.
    UNUserNotificationCenter::setCurrent(std::make_shared<StoreNotificationCenter>(m_store));
    AlarmManager::setShared(std::make_shared<StoreAlarmManager>(m_store));
    AuthorizationCenter::setShared(std::make_shared<StoreAuthorizationCenter>(m_store));
    // Id128 gives 32 hex digits without braces or dashes, so separate environments never share
    // keyring items.
    m_keyringService = QStringLiteral("org.vorlane.Vorlane.test.") + QUuid::createUuid().toString(QUuid::Id128);
    SecureCredentialStore::setShared(std::make_shared<KeychainCredentialStore>(m_keyringService));
    m_widgetCenter = std::make_shared<RecordingWidgetCenter>();
    WidgetCenter::setShared(m_widgetCenter);
    PermissionPrompter::setCurrent(nullptr);
    OperatingSystem::setVersionOverride(std::nullopt);
    Bundle::setShortVersionOverride(std::nullopt);
    Clock::setOverride({});
    UUID::setOverride({});
}

TestEnvironment::~TestEnvironment()
{
    // No daemon or window of this world outlives it; the window first, as it may start a daemon.
    stopOwnerOf(AlarmServiceLink::appServiceName(), SIGTERM);
    // Each stop sends SIGTERM and waits up to 10 s inside stopOwnerOf; a name still owned after
    // that only logs a warning.
    stopOwnerOf(AlarmServiceLink::serviceName(), SIGTERM);
    qunsetenv("VORLANE_ALARM_SERVICE_NAME");
    qunsetenv("VORLANE_APP_SERVICE_NAME");
    // Leave nothing behind in the session's keyring.
    (void)SecureCredentialStore::shared().remove(QStringLiteral("apiToken"));
    UNUserNotificationCenter::setCurrent(nullptr);
    AlarmManager::setShared(nullptr);
    AuthorizationCenter::setShared(nullptr);
    WidgetCenter::setShared(nullptr);
    SecureCredentialStore::setShared(nullptr);
    UserDefaults::setStandard(nullptr);
    UserDefaults::setSuiteFactory(nullptr);
    PermissionPrompter::setCurrent(nullptr);
    OperatingSystem::setVersionOverride(std::nullopt);
    Bundle::setShortVersionOverride(std::nullopt);
    Clock::setOverride({});
    UUID::setOverride({});
    // The shared store and this object's reference are dropped only after every service that
    // wrapped it has been replaced.
    ServiceStore::setShared(nullptr);
    m_store.reset();
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
}

QString TestEnvironment::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TestEnvironment::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }

void TestEnvironment::reopenDefaults()
{
    UserDefaults::setStandard(
        std::make_shared<FileUserDefaults>(Paths::appConfigDir() + QStringLiteral("/settings.json")));
}

QProcessEnvironment TestEnvironment::processEnvironment() const
{
    // systemEnvironment() reads this process's current variables, so the bus names and binary
    // paths set with qputenv in the constructor reach the child as well.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    return environment;
}

QStringList TestEnvironment::filesContaining(const QByteArray &needle) const
{
    QStringList hits;
    // Walks the whole temporary root, including hidden and system files and all subfolders. A file
    // that cannot be opened is skipped, and each hit is given as its full path.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits.append(file.fileName());
    }
    return hits;
}

QString TestEnvironment::breakServiceStore()
{
    const QString path = ServiceStore::defaultPath();
    m_store.reset();
    ServiceStore::setShared(nullptr);
    // Removes the store file and its -wal and -shm side files, then makes a directory at the same
    // path so any later open finds a folder there.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    QDir().mkpath(path);
    UNUserNotificationCenter::setCurrent(std::make_shared<StoreNotificationCenter>(nullptr));
    AlarmManager::setShared(std::make_shared<StoreAlarmManager>(nullptr));
    AuthorizationCenter::setShared(std::make_shared<StoreAuthorizationCenter>(nullptr));
    return QStringLiteral("The alarm service store could not be opened: %1 is a folder, not a file.").arg(path);
}

void TestEnvironment::repairServiceStore()
{
    // Only removes the folder; it neither reopens the store nor reinstalls the services.
    QDir(ServiceStore::defaultPath()).removeRecursively();
}

void TestEnvironment::provisionAppGroup() const
{
    FileUserDefaults::provisionSuite(SharedTaskStore::appGroupId);
}

namespace {
uint ownerPid(const QString &name)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Zero when there is no session bus interface, the name is unregistered, or the bus cannot
    // report the owner's pid.
    if (!bus || !bus->isServiceRegistered(name))
        return 0;
    const auto pid = bus->servicePid(name);
    return pid.isValid() ? pid.value() : 0;
}
}

uint TestEnvironment::alarmServicePid() { return ownerPid(AlarmServiceLink::serviceName()); }
uint TestEnvironment::appWindowPid() { return ownerPid(AlarmServiceLink::appServiceName()); }

void TestEnvironment::stopOwnerOf(const QString &name, int signal)
{
    const uint pid = ownerPid(name);
    // Nothing is signalled when the name is free or when this test process itself holds it.
    if (pid == 0 || pid == uint(QCoreApplication::applicationPid()))
        return;
    ::kill(pid_t(pid), signal);
    if (!QTest::qWaitFor([&] { return ownerPid(name) == 0; }, 10000))
        qWarning("%s still has an owner 10 s after signal %d", qPrintable(name), signal);
}
