/*
 * Keeps the user's storage credential on this device and decides when the app's hooks hear of it.
 * A credential arriving after sign-in is applied at once if its fingerprint equals the confirmed
 * one, and otherwise waits in pending_ for confirmPending or rejectPending. Saving and confirming
 * record the fingerprint first and then go through applyCredential, which writes the store before
 * it calls the hook. The credential lives in the secure store, its fingerprint in the preferences
 * with a copy in memory. Server work is left to remote_; without one, only the device is served.
 */
#include "account/src/lifecycle/cloud_config_sync.h"

#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"CloudConfigSync"_s;
const QString kHookError = u"lifecycle hook error"_s;

QString yesNo(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

CloudConfigSync::CloudConfigSync(TovaniAccountConfig config, TovaniLifecycle& lifecycle, SecureStore& store,
                                 Preferences& preferences)
    : config_(std::move(config))
    , lifecycle_(lifecycle)
    , store_(store)
    , preferences_(preferences)
{}

CloudConfigSync::~CloudConfigSync() = default;

void CloudConfigSync::setRemote(std::unique_ptr<CloudConfigRemote> remote)
{
    remote_ = std::move(remote);
}

QString CloudConfigSync::credentialKey() const
{
    // The app id keeps the entries of different apps apart: id "1011" gives a key ending in
    // "_1011".
    return u"tovani_account_cloud_credential_"_s + config_.appId;
}

QString CloudConfigSync::confirmedKey() const
{
    return u"tovani_account_cloud_confirmed_"_s + config_.appId;
}

QCoro::Task<std::optional<CloudCredential>> CloudConfigSync::currentCredential()
{
    try {
        const QString key = credentialKey();
        std::optional<QString> text = co_await store_.read(key);
        // Only a missing entry leads to the old place in the preferences; an entry that exists but
        // is empty counts as no credential.
        if (!text)
            text = co_await readLegacyCredential(key);
        if (!text || text->isEmpty())
            co_return std::nullopt;
        // With exceptions switched off, parse returns a discarded value for malformed text, and
        // the is_object test below turns that away too.
        const Json decoded = Json::parse(text->toStdString(), nullptr, false);
        if (!decoded.is_object())
            co_return std::nullopt;
        co_return CloudCredential::fromJson(decoded);
    } catch (...) {
        logCaught(kTag, u"read credential error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return std::nullopt;
    }
}

QCoro::Task<> CloudConfigSync::restoreCachedCredential()
{
    const std::optional<CloudCredential> credential = co_await currentCredential();
    if (!credential || !credential->isComplete())
        co_return;
    UnifiedLog::info(kTag, u"credential restored from local cache: "_s + credential->displaySummary());
    // The hook is app code, so what it throws is caught and logged here instead of reaching the
    // code that restores the credential.
    try {
        lifecycle_.onCloudCredentialApplied(*credential);
    } catch (...) {
        logCaught(kTag, kHookError);
    }
}

QCoro::Task<> CloudConfigSync::onLoginSuccess(AccountSession session, QString password)
{
    // Logs whether each value is present, not the value itself.
    UnifiedLog::info(kTag, u"onLoginSuccess start hasUserid="_s + yesNo(!session.userid.isEmpty()) +
                               u" hasSessionId="_s + yesNo(!session.objectId.isEmpty()) + u" hasSalt="_s +
                               yesNo(!session.encryptionSalt.isEmpty()));
    if (remote_)
        co_await remote_->pullAfterLogin(std::move(session), std::move(password));
}

QCoro::Task<> CloudConfigSync::onLogout()
{
    // The in-memory state goes before the first await, so no offer made to the old user stays open
    // while the store works. The confirmed fingerprint is kept: if the same storage arrives at the
    // next sign-in, it is applied without asking.
    if (remote_)
        remote_->forgetUser();
    pending_.set(std::nullopt);
    try {
        const QString key = credentialKey();
        co_await store_.remove(key);
        UnifiedLog::info(kTag, u"logout: local cloud cache cleared"_s);
    } catch (...) {
        // The next sign-in or clear removes it again.
        logCaught(kTag, u"logout: clearing the local cloud cache failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
}

QCoro::Task<bool> CloudConfigSync::saveCloudCredential(CloudCredential credential,
                                                       std::optional<QString> password,
                                                       std::optional<AccountSession> session)
{
    // Recorded first, so that the same credential coming back from the server later is applied
    // without a question.
    saveConfirmedFingerprint(credential.fingerprint());
    co_await applyCredential(credential, false);
    // Pushing needs the password and a user id; a session with only an object id keeps the
    // credential local. applyCredential reports no result, so a failed local write does not hold
    // back the push.
    if (remote_ && session && !session->userid.isEmpty() && password)
        co_return co_await remote_->pushCredential(std::move(credential), *password, *session);
    UnifiedLog::info(kTag, u"credential saved local only (offline degrade)"_s);
    co_return false;
}

QCoro::Task<> CloudConfigSync::clearLocalCredential()
{
    pending_.set(std::nullopt);
    try {
        const QString key = credentialKey();
        co_await store_.remove(key);
        UnifiedLog::info(kTag, u"cloud credential cleared locally"_s);
    } catch (...) {
        logCaught(kTag, u"clear credential error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    // Runs even when the removal above failed, so the app is told in either case.
    try {
        co_await lifecycle_.onCloudCredentialCleared();
    } catch (...) {
        logCaught(kTag, kHookError);
    }
}

QCoro::Task<> CloudConfigSync::applyCredential(CloudCredential credential, bool silent)
{
    // The store comes first and a failed write ends the method: the hook is not told of a
    // credential that the next start could not restore.
    try {
        const QString text = QString::fromStdString(credential.toJson().dump());
        const QString key = credentialKey();
        co_await store_.write(key, text);
        UnifiedLog::info(kTag, u"credential applied"_s + (silent ? u"(silent)"_s : QString()) + u": "_s +
                                   credential.displaySummary());
    } catch (...) {
        logCaught(kTag, u"apply credential error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return;
    }
    try {
        lifecycle_.onCloudCredentialApplied(credential);
    } catch (...) {
        logCaught(kTag, kHookError);
    }
}

QCoro::Task<std::optional<QString>> CloudConfigSync::readLegacyCredential(QString key)
{
    std::optional<QString> legacy = preferences_.getString(key);
    // While the store cannot keep secrets across runs, the preferences hold the lasting copy, so
    // the value is returned without being moved.
    if (!legacy || !store_.keepsSecretsAcrossRuns())
        co_return legacy;
    const QString value = *legacy;
    // Writing before removing means one copy exists at every moment. If the write throws, the old
    // entry stays, and currentCredential logs the error and answers that there is none.
    co_await store_.write(key, value);
    preferences_.remove(key);
    co_return legacy;
}

QCoro::Task<> CloudConfigSync::confirmPending()
{
    // A copy, because the next step empties pending_. Emptying it before the await also makes a
    // second confirmation in the meantime find nothing and return.
    const std::optional<CloudCredential> credential = pending_.state();
    if (!credential)
        co_return;
    pending_.set(std::nullopt);
    saveConfirmedFingerprint(credential->fingerprint());
    co_await applyCredential(*credential, false);
}

void CloudConfigSync::rejectPending()
{
    pending_.set(std::nullopt);
    UnifiedLog::info(kTag, u"credential rejected by user"_s);
}

QCoro::Task<> CloudConfigSync::handleCredentialArrived(CloudCredential credential)
{
    // Read from the preferences on the first arrival and kept after that; while none is stored,
    // each arrival looks again.
    if (!confirmedFingerprint_)
        confirmedFingerprint_ = loadConfirmedFingerprint();
    // An absent fingerprint equals no credential's, so a device on which nothing was confirmed
    // goes on to ask.
    if (confirmedFingerprint_ == credential.fingerprint()) {
        // Silent changes only the log text; the credential is still stored and the hook still
        // called.
        co_await applyCredential(std::move(credential), true);
        co_return;
    }
    // A later arrival is dropped, not queued: if one credential is on offer and a different one
    // comes in, the user still decides on the first.
    if (pending_.state())
        co_return;
    UnifiedLog::info(kTag, u"credential pending confirm: "_s + credential.displaySummary());
    pending_.set(std::move(credential));
}

QCoro::Task<> CloudConfigSync::appSectionReceived(Json section)
{
    try {
        co_await lifecycle_.onAppSection(std::move(section));
    } catch (...) {
        logCaught(kTag, kHookError);
    }
}

std::optional<QString> CloudConfigSync::loadConfirmedFingerprint()
{
    try {
        std::optional<QString> stored = preferences_.getString(confirmedKey());
        // An empty entry counts as nothing confirmed, so it is not compared with a fingerprint.
        if (stored && stored->isEmpty())
            return std::nullopt;
        return stored;
    } catch (...) {
        logCaught(kTag, u"confirmed credential unreadable: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        return std::nullopt;
    }
}

void CloudConfigSync::saveConfirmedFingerprint(const QString& fingerprint)
{
    // Memory is set before the write, so the choice holds for this run even if the preferences
    // cannot store it.
    confirmedFingerprint_ = fingerprint;
    try {
        preferences_.setString(confirmedKey(), fingerprint);
    } catch (...) {
        // A credential saved again is confirmed again.
        logCaught(kTag, u"confirmed credential not stored: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
}
