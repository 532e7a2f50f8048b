/*
 * Stores secrets either in the system keychain or in a hash in memory. Each KeychainSecureStore
 * operation builds a job, awaits it in run() and sorts its error three ways: an answer for the
 * caller, a SecureStoreError, or a keychain counted as missing. In the last case fallBack()
 * creates the memory store and the same call is served from it, as are the calls that start later.
 * The switch is one-way for the object's life, since nothing resets fallback_.
 */
#include "account/src/services/secure_store.h"

#include "account/src/log/unified_log.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"SecureStore"_s;

// Deletes a job on the event loop once the coroutine is done with it.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename Job>
using JobPtr = std::unique_ptr<Job, JobDeleter>;

template <typename Job>
JobPtr<Job> makeJob(const QString& service, const QString& key)
{
    JobPtr<Job> job(new Job(service));
    // With auto-delete on, the job would delete itself after finishing, yet callers still read
    // error() and textData() from it; here JobPtr alone owns it.
    job->setAutoDelete(false);
    // Never a plain-text settings file in place of the keychain.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job* job)
{
    // Listen before starting, so a job that finishes at once is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

// No keychain service to talk to: no backend, or no session bus to reach one on.
bool keychainMissing(QKeychain::Error error)
{
    // OtherError counts as missing too, so this general error moves the store to memory instead of
    // reaching the caller as a SecureStoreError.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

SecureStoreError failure(const char* operation, const QKeychain::Job& job)
{
    return SecureStoreError(u"keychain %1 failed (%2): %3"_s.arg(QLatin1StringView(operation))
                                .arg(int(job.error()))
                                .arg(job.errorString())
                                .toStdString());
}

} // namespace

std::optional<QString> SecureStore::takeMemoryOnlyNotice()
{
    if (keepsSecretsAcrossRuns() || memoryOnlyNoticeTaken_)
        return std::nullopt;
    // Set only when the notice is really handed out, so asking while the keychain still works does
    // not use it up.
    memoryOnlyNoticeTaken_ = true;
    return kMemoryOnlyNotice;
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    const auto found = values_.constFind(key);
    co_return found == values_.cend() ? std::nullopt : std::optional(*found);
}

QCoro::Task<> InMemorySecureStore::write(QString key, QString value)
{
    values_.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecureStore::remove(QString key)
{
    values_.remove(key);
    co_return;
}

KeychainSecureStore::KeychainSecureStore(QString service)
    : service_(std::move(service))
{}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (!fallback_) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
        co_await run(job.get());
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (!keychainMissing(job->error()))
            throw failure("read", *job);
        fallBack(job->errorString());
    }
    co_return co_await fallback_->read(std::move(key));
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    if (!fallback_) {
        auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(value);
        co_await run(job.get());
        if (job->error() == QKeychain::NoError)
            co_return;
        if (!keychainMissing(job->error()))
            throw failure("write", *job);
        // Control then runs on to the write below, so the value the keychain did not take is kept
        // in memory and the caller sees no failure.
        fallBack(job->errorString());
    }
    co_await fallback_->write(std::move(key), std::move(value));
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    if (!fallback_) {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
        co_await run(job.get());
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            co_return;
        if (!keychainMissing(job->error()))
            throw failure("remove", *job);
        fallBack(job->errorString());
    }
    co_await fallback_->remove(std::move(key));
}

void KeychainSecureStore::fallBack(const QString& reason)
{
    // Several operations can be waiting on their jobs at once and each may end up here; a second
    // store would discard what the first already holds.
    if (fallback_)
        return;
    // This inner store answers true to keepsSecretsAcrossRuns() by default, so callers must ask
    // the outer class, which answers false once fallback_ is set.
    fallback_ = std::make_unique<InMemorySecureStore>();
    UnifiedLog::warn(kTag, u"keychain unavailable, secrets are kept in memory for this run: "_s + reason);
}
