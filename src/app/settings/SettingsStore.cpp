#include "settings/SettingsStore.h"

#include "settings/AlarmSoundMode.h"
#include "platform/SecureCredentialStore.h"
#include "platform/UUID.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QEventLoop>
#include <QPointer>
#include <QUrl>

QString SettingsStore::defaultServerURL()
{
    return QStringLiteral(VORLANE_DEFAULT_SERVER_URL);
}

QString SettingsStore::defaultServerHost()
{
    return QUrl(defaultServerURL()).host(QUrl::FullyEncoded);
}

SettingsStore::SettingsStore(UserDefaults &defaults, QObject *parent)
    : SettingsStore(defaults, SecureCredentialStore::shared(), parent)
{
}

SettingsStore::SettingsStore(UserDefaults &defaults, SecureCredentialStore &secureStore, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_secureStore(secureStore)
{
    m_statusMessage = QStringLiteral("Not registered");
    m_serverURL = m_defaults.string(serverURLKey).value_or(defaultServerURL());
    loadToken();
    if (const auto stored = m_defaults.string(deviceIdKey)) {
        m_deviceId = *stored;
    } else {
        // Stored at once so the id is stable across starts and the intents report it too.
        m_deviceId = UUID::make();
        m_defaults.set(deviceIdKey, m_deviceId);
    }
    m_registered = m_defaults.boolValue(registeredKey);
    m_alarmSoundName = m_defaults.string(alarmSoundNameKey).value_or(QString());
    m_alarmSoundMode = m_defaults.string(alarmSoundModeKey).value_or(rawValue(AlarmSoundMode::automatic));
}

SettingsStore::~SettingsStore()
{
    finishStoringApiToken();
}

void SettingsStore::loadToken()
{
    const std::optional<QString> legacy = m_defaults.string(apiTokenKey);
    const auto stored = m_secureStore.read(apiTokenKey);
    if (!stored) {
        // Without a keyring an old plain-text token stays where it is rather than being lost;
        // it is used for this run and moved at the first start that reaches a keyring.
        m_apiToken = legacy.value_or(QString());
        setTokenStorageProblem(QStringLiteral("The API token could not be read from the keyring (%1). "
                                              "A token entered now works for this run only and is not saved.")
                                   .arg(stored.error().description));
        return;
    }
    if (*stored) {
        m_apiToken = **stored;
        // The keyring holds the token; a plain copy left by an earlier version must not linger.
        if (legacy)
            m_defaults.removeObject(apiTokenKey);
        return;
    }
    if (!legacy) {
        m_apiToken = QString();
        return;
    }
    m_apiToken = *legacy;
    if (const auto moved = m_secureStore.write(apiTokenKey, *legacy); moved) {
        m_defaults.removeObject(apiTokenKey);
    } else {
        setTokenStorageProblem(QStringLiteral("The API token could not be moved into the keyring (%1). "
                                              "It is used for this run only.")
                                   .arg(moved.error().description));
    }
}

void SettingsStore::setTokenStorageProblem(const QString &problem)
{
    if (m_tokenStorageProblem == problem)
        return;
    m_tokenStorageProblem = problem;
    Q_EMIT tokenStorageProblemChanged();
}

void SettingsStore::storeText(QString &field, const QString &value, void (SettingsStore::*changed)(), const QString &key)
{
    // Written on every assignment, also when the value did not change, right after observers heard.
    field = value;
    Q_EMIT(this->*changed)();
    m_defaults.set(key, value);
}

void SettingsStore::setServerURL(const QString &value)
{
    storeText(m_serverURL, value, &SettingsStore::serverURLChanged, serverURLKey);
}

void SettingsStore::setApiToken(const QString &value)
{
    m_apiToken = value;
    Q_EMIT apiTokenChanged();
    // A keyring write can take seconds; every keystroke in the token field lands here.
    m_tokenWritePending = true;
    if (!m_tokenWriteRunning)
        storeApiToken();
}

QCoro::Task<> SettingsStore::storeApiToken()
{
    QPointer<SettingsStore> self(this);
    m_tokenWriteRunning = true;
    while (m_tokenWritePending) {
        m_tokenWritePending = false;
        Result<void> written = co_await m_secureStore.writeAsync(apiTokenKey, m_apiToken);
        if (!self)
            co_return;
        m_lastTokenWrite = written;
        if (written) {
            setTokenStorageProblem(QString());
        } else {
            setTokenStorageProblem(QStringLiteral("The API token could not be stored securely (%1). "
                                                  "It works for this run only and is not saved.")
                                       .arg(written.error().description));
        }
    }
    m_tokenWriteRunning = false;
    Q_EMIT apiTokenStoringFinished();
}

QCoro::Task<Result<void>> SettingsStore::apiTokenStored()
{
    if (m_tokenWriteRunning)
        co_await qCoro(this, &SettingsStore::apiTokenStoringFinished);
    co_return m_lastTokenWrite;
}

void SettingsStore::finishStoringApiToken()
{
    if (!m_tokenWriteRunning || !QCoreApplication::instance())
        return;
    // Bounded: each keyring job gives up after its own timeout, and no user input is served here,
    // so nothing can assign another token meanwhile.
    QEventLoop loop;
    connect(this, &SettingsStore::apiTokenStoringFinished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SettingsStore::setDeviceId(const QString &value)
{
    storeText(m_deviceId, value, &SettingsStore::deviceIdChanged, deviceIdKey);
}

void SettingsStore::setRegistered(bool value)
{
    m_registered = value;
    Q_EMIT registeredChanged();
    m_defaults.set(registeredKey, value);
}

void SettingsStore::setAlarmSoundName(const QString &value)
{
    storeText(m_alarmSoundName, value, &SettingsStore::alarmSoundNameChanged, alarmSoundNameKey);
}

void SettingsStore::setAlarmSoundMode(const QString &value)
{
    storeText(m_alarmSoundMode, value, &SettingsStore::alarmSoundModeChanged, alarmSoundModeKey);
}

void SettingsStore::setStatusMessage(const QString &value)
{
    m_statusMessage = value;
    Q_EMIT statusMessageChanged();
}
