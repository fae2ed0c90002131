#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class UserDefaults;
class SecureCredentialStore;

// The user's settings and the device's registration state. Every assignment is written through at
// once: texts and the flag to the key-value defaults, the bridge token to the secure credential
// store only. The keys defined here are also read directly by the alarm intents and the
// notification actions, which run without this object.
class SettingsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY serverURLChanged)
    Q_PROPERTY(QString apiToken READ apiToken WRITE setApiToken NOTIFY apiTokenChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(bool registered READ registered WRITE setRegistered NOTIFY registeredChanged)
    Q_PROPERTY(QString alarmSoundName READ alarmSoundName WRITE setAlarmSoundName NOTIFY alarmSoundNameChanged)
    Q_PROPERTY(QString alarmSoundMode READ alarmSoundMode WRITE setAlarmSoundMode NOTIFY alarmSoundModeChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString tokenStorageProblem READ tokenStorageProblem NOTIFY tokenStorageProblemChanged)
    Q_PROPERTY(QString settingsProblem READ settingsProblem NOTIFY settingsProblemChanged)

public:
    static inline const QString serverURLKey = QStringLiteral("serverURL");
    static inline const QString apiTokenKey = QStringLiteral("apiToken"); // secure item; old versions kept a default
    static inline const QString deviceIdKey = QStringLiteral("deviceId");
    static inline const QString registeredKey = QStringLiteral("registered");
    static inline const QString alarmSoundNameKey = QStringLiteral("alarmSoundName");
    static inline const QString alarmSoundModeKey = QStringLiteral("alarmSoundMode");

    static QString defaultServerURL();
    static QString defaultServerHost();

    explicit SettingsStore(UserDefaults &defaults, QObject *parent = nullptr);
    SettingsStore(UserDefaults &defaults, SecureCredentialStore &secureStore, QObject *parent = nullptr);
    // Waits for a token write still on its way, so the last value typed is not lost at exit.
    ~SettingsStore() override;

    QString serverURL() const { return m_serverURL; }
    QString apiToken() const { return m_apiToken; }
    QString deviceId() const { return m_deviceId; }
    bool registered() const { return m_registered; }
    QString alarmSoundName() const { return m_alarmSoundName; }
    QString alarmSoundMode() const { return m_alarmSoundMode; }
    QString statusMessage() const { return m_statusMessage; }

    // Empty while the token is kept in the keyring; otherwise why it is not, in words for the user.
    QString tokenStorageProblem() const { return m_tokenStorageProblem; }
    // Empty while the settings are read from and saved to disk; otherwise why not, in words for
    // the user. Re-checked after every assignment, so a failed save shows here at once.
    QString settingsProblem() const { return m_settingsProblem; }
    // Whether the stored settings could not be read, at start or since. The values in memory are
    // then defaults the user never chose, and nothing may be sent to a bridge with them.
    bool settingsUnreadable() const;

    // Why `token` cannot be stored as the bridge token, or empty when it can. Clearing the token
    // is a deliberate act of its own, so an empty token is refused here.
    static QString tokenInputProblem(const QString &token);
    // The server URL to store for what the user typed: trimmed, absolute http(s) with a host; or
    // why it cannot be used.
    static Result<QString> serverURLFromInput(const QString &typed);

    void setServerURL(const QString &value);
    // The new token is published at once; the keyring write follows without blocking. Writes
    // never overlap: values assigned while one is running are coalesced into one more write of
    // the latest value.
    void setApiToken(const QString &value);
    // Resumes once the latest assigned token has reached the keyring or failed to, with the
    // outcome of that last write (also reflected in tokenStorageProblem).
    QCoro::Task<Result<void>> apiTokenStored();
    bool isStoringApiToken() const { return m_tokenWriteRunning; }
    // The blocking form, for the end of the process when no event loop will run again.
    void finishStoringApiToken();
    void setDeviceId(const QString &value);
    void setRegistered(bool value);
    void setAlarmSoundName(const QString &value);
    void setAlarmSoundMode(const QString &value);
    void setStatusMessage(const QString &value);

Q_SIGNALS:
    void serverURLChanged();
    void apiTokenChanged();
    void deviceIdChanged();
    void registeredChanged();
    void alarmSoundNameChanged();
    void alarmSoundModeChanged();
    void statusMessageChanged();
    void tokenStorageProblemChanged();
    void apiTokenStoringFinished();
    void settingsProblemChanged();

private:
    void loadToken();
    void storeText(QString &field, const QString &value, void (SettingsStore::*changed)(), const QString &key);
    void setTokenStorageProblem(const QString &problem);
    QCoro::Task<> storeApiToken();
    void refreshSettingsProblem();

    UserDefaults &m_defaults;
    SecureCredentialStore &m_secureStore;
    QString m_serverURL;
    QString m_apiToken;
    QString m_deviceId;
    bool m_registered = false;
    QString m_alarmSoundName;
    QString m_alarmSoundMode;
    QString m_statusMessage;
    QString m_tokenStorageProblem;
    bool m_tokenWriteRunning = false;
    bool m_tokenWritePending = false;
    Result<void> m_lastTokenWrite;
    QString m_settingsProblem;
    bool m_unreadableAtStart = false;
};
