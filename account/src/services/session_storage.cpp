/*
 * Keeps the session in the secure store and the device id and flags in the preferences. The
 * session key is used in both stores, because getSession() moves a copy found in the preferences
 * to the secure store, and saving or clearing must deal with both places. The private key builders
 * end each campaign key with the app id, so apps sharing the same preferences keep separate
 * records.
 */
#include "account/src/services/session_storage.h"

#include "account/src/log/caught_exception.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"

#include <QUuid>

using namespace Qt::StringLiterals;

const QString SessionStorage::kSessionKey = u"tovani_account_session"_s;
const QString SessionStorage::kDeviceIdKey = u"tovani_account_device_id"_s;

SessionStorage::SessionStorage(Preferences& preferences, SecureStore& secureStore, QString appId,
                               Clock& clock)
    : preferences_(preferences)
    , secureStore_(secureStore)
    , appId_(std::move(appId))
    , clock_(clock)
{}

QCoro::Task<> SessionStorage::saveSession(AccountSession session)
{
    const QString encoded = session.encode();
    // Written first: if this throws, the copy in the preferences is still there.
    co_await secureStore_.write(kSessionKey, encoded);
    // An older copy in the clear must not come back over this one.
    if (preferences_.contains(kSessionKey))
        preferences_.remove(kSessionKey);
}

QCoro::Task<std::optional<AccountSession>> SessionStorage::getSession()
{
    std::optional<QString> text = co_await secureStore_.read(kSessionKey);
    if (!text) {
        // Earlier versions kept the session in the preferences, in the clear.
        text = preferences_.getString(kSessionKey);
        if (text) {
            // The text is moved as it stands, before decoding. If the write throws, the
            // preferences still hold the session.
            co_await secureStore_.write(kSessionKey, *text);
            // Asked after the write, because that write may be the very call that finds the
            // keychain missing and changes the answer.
            if (secureStore_.keepsSecretsAcrossRuns())
                preferences_.remove(kSessionKey);
        }
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    try {
        co_return AccountSession::decode(*text);
    } catch (const std::exception&) {
        // Left in place, unrepaired.
        logCaught(u"SessionStorage"_s, u"stored session unreadable: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return std::nullopt;
    }
}

QCoro::Task<> SessionStorage::clearSession()
{
    co_await secureStore_.remove(kSessionKey);
    // A copy left here would be picked up by the next getSession() and sign the user in again.
    if (preferences_.contains(kSessionKey))
        preferences_.remove(kSessionKey);
}

QCoro::Task<QString> SessionStorage::getDeviceId()
{
    if (const auto stored = preferences_.getString(kDeviceIdKey))
        co_return *stored;
    const QString deviceId = QUuid::createUuid().toString(QUuid::Id128).toLower();
    preferences_.setString(kDeviceIdKey, deviceId);
    co_return deviceId;
}

QCoro::Task<> SessionStorage::setFlag(QString key)
{
    preferences_.setBool(key, true);
    co_return;
}

QCoro::Task<bool> SessionStorage::getFlag(QString key)
{
    co_return preferences_.getBool(key).value_or(false);
}

QString SessionStorage::ledgerKey() const
{
    return u"tovani_account_campaign_ledger_"_s + appId_;
}

QString SessionStorage::indexKey() const
{
    return u"tovani_account_campaign_index_"_s + appId_;
}

QString SessionStorage::exposuresKey(const QString& id) const
{
    return u"tovani_account_campaign_exposures_"_s + id + u"_"_s + appId_;
}

// For id "7" and app id "demo" this gives "tovani_account_campaign_7_demo"; the exposure counter
// of the same campaign is "tovani_account_campaign_exposures_7_demo".
QString SessionStorage::dismissedKey(const QString& id) const
{
    return u"tovani_account_campaign_"_s + id + u"_"_s + appId_;
}
