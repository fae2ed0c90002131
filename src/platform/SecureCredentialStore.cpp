#include "platform/SecureCredentialStore.h"

#include <QCoroSignal>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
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

// The same without a nested event loop: the caller's loop keeps serving while the keyring works.
// Takes the job and deletes it once it has finished, also when that is after the timeout. The job
// must outlive the awaited signal's delivery, which is queued: deleting it from a finished
// handler would drop the delivery and leave the caller waiting for ever.
QCoro::Task<std::pair<QKeychain::Error, QString>> runJobAsync(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // A backend that fails at once may report before start() returns; that must not be missed.
    auto finishedEarly = std::make_shared<bool>(false);
    const auto early = QObject::connect(job, &QKeychain::Job::finished, job, [finishedEarly] { *finishedEarly = true; });
    job->start();
    QObject::disconnect(early);
    if (!*finishedEarly) {
        const auto finished = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(kJobTimeoutMs));
        if (!finished) {
            QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
            co_return std::pair{QKeychain::OtherError, QStringLiteral("The keyring did not answer in time.")};
        }
    }
    const std::pair result{job->error(), job->errorString()};
    job->deleteLater();
    co_return result;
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

QCoro::Task<Result<void>> KeychainCredentialStore::writeAsync(QString item, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(item);
    job->setTextData(secret);
    const auto [error, text] = co_await runJobAsync(job);
    if (error == QKeychain::NoError)
        co_return Result<void>{};
    co_return fail(keyringFailure(error, text));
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
