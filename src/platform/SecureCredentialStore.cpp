#include "platform/SecureCredentialStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
std::shared_ptr<SecureCredentialStore> &sharedSlot()
{
    static std::shared_ptr<SecureCredentialStore> slot;
    return slot;
}

// A keyring that never answers must not freeze the app: give up after this long.
constexpr int kJobTimeoutMs = 15000;

// Runs a QtKeychain job to its end. Returns the job's error (NoError on success) and its text.
std::pair<QKeychain::Error, QString> runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    if (!finished)
        return {QKeychain::OtherError, QStringLiteral("The keyring did not answer in time.")};
    return {job.error(), job.errorString()};
}

Failure keyringFailure(QKeychain::Error error, const QString &text)
{
    return Failure::make(SecureCredentialStore::failureDomain, int(error),
                         text.isEmpty() ? QStringLiteral("No keyring is available.") : text);
}
}

SecureCredentialStore &SecureCredentialStore::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<KeychainCredentialStore>();
    return *slot;
}

void SecureCredentialStore::setShared(std::shared_ptr<SecureCredentialStore> store)
{
    sharedSlot() = std::move(store);
}

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{
}

Result<std::optional<QString>> KeychainCredentialStore::read(const QString &item)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(item);
    const auto [error, text] = runJob(job);
    if (error == QKeychain::NoError)
        return std::optional<QString>(job.textData());
    if (error == QKeychain::EntryNotFound)
        return std::optional<QString>();
    return fail(keyringFailure(error, text));
}

Result<void> KeychainCredentialStore::write(const QString &item, const QString &secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(item);
    job.setTextData(secret);
    const auto [error, text] = runJob(job);
    if (error == QKeychain::NoError)
        return {};
    return fail(keyringFailure(error, text));
}

Result<void> KeychainCredentialStore::remove(const QString &item)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(item);
    const auto [error, text] = runJob(job);
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
        return {};
    return fail(keyringFailure(error, text));
}
