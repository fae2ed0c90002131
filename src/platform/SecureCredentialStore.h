#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// The secure credential store: secrets kept by the desktop's keyring, never in a plain file.
// The token is read once at start (synchronously); the window writes it on each edit without
// waiting, through writeAsync.
class SecureCredentialStore
{
public:
    virtual ~SecureCredentialStore() = default;

    // nullopt when no item is stored; a failure when the keyring cannot be reached.
    virtual Result<std::optional<QString>> read(const QString &item) = 0;
    virtual Result<void> write(const QString &item, const QString &secret) = 0;
    // The same write without blocking the caller's event loop. Stores that answer at once (the
    // test stand-ins) keep this default, which finishes before it returns.
    virtual QCoro::Task<Result<void>> writeAsync(QString item, QString secret) { co_return write(item, secret); }
    virtual Result<void> remove(const QString &item) = 0;

    static SecureCredentialStore &shared();
    static void setShared(std::shared_ptr<SecureCredentialStore> store);

    static inline const QString failureDomain = QStringLiteral("SecureCredentialStore");
};

// The Secret Service keyring (gnome-keyring, KWallet) through QtKeychain. There is no plain-text
// fallback: when no keyring answers, every call fails and the caller decides what to tell the user.
class KeychainCredentialStore : public SecureCredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("org.vorlane.Vorlane"));

    Result<std::optional<QString>> read(const QString &item) override;
    Result<void> write(const QString &item, const QString &secret) override;
    QCoro::Task<Result<void>> writeAsync(QString item, QString secret) override;
    Result<void> remove(const QString &item) override;

private:
    QString m_service;
};
