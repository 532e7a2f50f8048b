/*
 * Carries the user's root configuration between the account server and CloudConfigSync. pullRoot
 * tries the user id, then the session, and tells a missing root from a failed pull. pullAfterLogin
 * splits a found root into the credential and the app's section; pushCredential pulls first,
 * replaces the "cloud" entry and sends the result through pushRoot. Both directions share
 * userSalt_, which a pull by user id learns, a push reuses and forgetUser clears.
 */
#include "account/src/lifecycle/cloud_config_server_sync.h"

#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kServerSyncTag = u"CloudConfigSync"_s;

QString trueFalse(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

QString keyList(const Json& root)
{
    // Gathers key names only, so the values, which may include a credential, stay out of the log.
    QStringList keys;
    for (const auto& item : root.items())
        keys.append(QString::fromStdString(item.key()));
    return u"["_s + keys.join(u", "_s) + u"]"_s;
}

bool hasLayeredSections(const Json& root)
{
    for (const auto& item : root.items()) {
        // rfind with position 0 can match only at the start: "app.content" counts as a section,
        // "myapp.content" does not.
        if (item.key() == "cloud" || item.key().rfind("app.", 0) == 0)
            return true;
    }
    return false;
}

} // namespace

CloudConfigServerSync::CloudConfigServerSync(CloudConfigSync& sync, QString appCode,
                                             HttpClient& accountClient, const CloudCryptoService& crypto)
    : sync_(sync)
    , appCode_(std::move(appCode))
    , service_(accountClient, crypto)
{}

QCoro::Task<CloudConfigServerSync::PulledRoot> CloudConfigServerSync::pullRoot(AccountSession session,
                                                                               QString password)
{
    // Remembers a failed attempt by user id, so that a session attempt which finds nothing is not
    // mistaken for proof that no configuration exists.
    bool failed = false;
    if (!session.userid.isEmpty()) {
        try {
            const CloudPullResult byUser =
                co_await service_.pullFromCloudByUserDetailed(password, session.userid);
            if (byUser.status == CloudPullStatus::ok) {
                // A reply without a salt leaves the one learnt earlier in place.
                if (!byUser.userSalt.isEmpty())
                    userSalt_ = byUser.userSalt;
                co_return PulledRoot{byUser.config, false};
            }
            if (byUser.status == CloudPullStatus::failed) {
                UnifiedLog::warn(kServerSyncTag, u"pull byUser failed, fallback to session"_s);
                failed = true;
            }
        } catch (...) {
            // The handler only records the failure, since C++ forbids co_await inside a catch
            // block; the session attempt follows after it.
            logCaught(kServerSyncTag, u"pull byUser error: "_s,
                      {.level = LogLevel::Warn,
                       .detail = CaughtDetail::TypeOnly,
                       .after = u", fallback to session"_s});
            failed = true;
        }
    }
    // Without both session values the second attempt is skipped. The flag then tells the caller
    // whether the empty root means "nothing found" or "not known".
    if (session.objectId.isEmpty() || session.encryptionSalt.isEmpty())
        co_return PulledRoot{std::nullopt, failed};
    try {
        const CloudPullResult bySession = co_await service_.pullFromCloudDetailed(password, session.objectId);
        if (bySession.status == CloudPullStatus::ok)
            co_return PulledRoot{bySession.config, false};
        // If the attempt by user id failed and the session finds nothing, the result is still
        // failed, which makes pushCredential stop. A root found by session, in contrast, cancels
        // the earlier failure.
        co_return PulledRoot{std::nullopt, failed || bySession.status == CloudPullStatus::failed};
    } catch (...) {
        logCaught(kServerSyncTag, u"pull bySession error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return PulledRoot{std::nullopt, true};
    }
}

QCoro::Task<> CloudConfigServerSync::pullAfterLogin(AccountSession session, QString password)
{
    const PulledRoot pulled = co_await pullRoot(std::move(session), std::move(password));
    if (pulled.failed || !pulled.root) {
        UnifiedLog::warn(kServerSyncTag, u"onLoginSuccess stopped: failed="_s + trueFalse(pulled.failed) +
                                             u" hasRoot="_s + trueFalse(pulled.root.has_value()));
        co_return;
    }
    const Json& root = *pulled.root;
    const Json* cloud = jsonField(root, "cloud");
    if (cloud != nullptr && cloud->is_object()) {
        CloudCredential credential = CloudCredential::fromJson(*cloud);
        // An incomplete credential is logged and not offered; the app's section below is handled
        // all the same.
        if (credential.isComplete())
            co_await sync_.handleCredentialArrived(std::move(credential));
        else
            UnifiedLog::warn(kServerSyncTag, u"cloud section incomplete: type="_s + credential.type());
    } else {
        UnifiedLog::info(kServerSyncTag, u"no cloud section in root, keys="_s + keyList(root));
    }
    // The app code "content" gives the key "app.content".
    const std::string appKey = "app." + appCode_.toStdString();
    const Json* appSection = jsonField(root, appKey.c_str());
    // An empty section is not handed on, and its key still marks the root as layered, so the
    // legacy branch does not take it either. A root that holds only "cloud" or another app's
    // section also delivers nothing here.
    if (appSection != nullptr && appSection->is_object() && !appSection->empty()) {
        co_await sync_.appSectionReceived(*appSection);
    } else if (!root.empty() && !hasLayeredSections(root)) {
        UnifiedLog::info(kServerSyncTag, u"legacy whole-config detected, pass through"_s);
        // A root with keys but no sections is taken to be this app's settings as a whole.
        co_await sync_.appSectionReceived(root);
    }
}

QCoro::Task<bool> CloudConfigServerSync::pushCredential(CloudCredential credential, QString password,
                                                        AccountSession session)
{
    // Session and password are copied here because pushRoot needs them again below.
    const PulledRoot pulled = co_await pullRoot(session, password);
    // Pushing without knowing the present root would replace it with one that holds the credential
    // alone, losing the other sections.
    if (pulled.failed) {
        UnifiedLog::warn(kServerSyncTag, u"push cloud credential aborted: pull failed, keep cloud root"_s);
        co_return false;
    }
    // No root and no failure means a first push, which starts from an empty object. Otherwise only
    // "cloud" is replaced, and an entry such as "app.content" goes back as it was pulled.
    Json root = pulled.root.value_or(Json::object());
    root["cloud"] = credential.toJson();
    const bool pushed = co_await pushRoot(std::move(session), std::move(password), std::move(root));
    co_return pushed;
}

QCoro::Task<QString> CloudConfigServerSync::fetchUserSalt(QString password, QString userid)
{
    try {
        // Pulls the configuration just for the salt that comes with it. An empty answer, whether
        // nothing was found or the call threw, sends pushRoot to the session route.
        const auto pulled = co_await service_.pullFromCloudByUser(password, userid);
        co_return pulled ? pulled->second : QString();
    } catch (...) {
        logCaught(kServerSyncTag, u"user salt not fetched: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return QString();
    }
}

QCoro::Task<bool> CloudConfigServerSync::pushRoot(AccountSession session, QString password, Json root)
{
    // The local copy stays usable across the awaits below even if forgetUser clears the member in
    // the meantime.
    QString userSalt = userSalt_;
    if (!session.userid.isEmpty()) {
        if (userSalt.isEmpty()) {
            userSalt = co_await fetchUserSalt(password, session.userid);
            if (!userSalt.isEmpty())
                userSalt_ = userSalt;
        }
        if (!userSalt.isEmpty()) {
            try {
                const bool pushed =
                    co_await service_.pushToCloudByUser(root, password, userSalt, session.userid);
                // A push answered with false goes on to the session route just as one that threw
                // does.
                if (pushed) {
                    UnifiedLog::info(kServerSyncTag, u"push cloud credential byUser ok: keys="_s +
                                                         QString::number(root.size()));
                    co_return true;
                }
            } catch (...) {
                logCaught(kServerSyncTag, u"push byUser error: "_s,
                          {.level = LogLevel::Warn,
                           .detail = CaughtDetail::TypeOnly,
                           .after = u", fallback to session"_s});
            }
        }
    }
    // The session push below passes both values on, so it is not tried when either is empty.
    if (session.objectId.isEmpty() || session.encryptionSalt.isEmpty())
        co_return false;
    try {
        const bool pushed =
            co_await service_.pushToCloud(root, password, session.encryptionSalt, session.objectId);
        UnifiedLog::info(kServerSyncTag, pushed ? u"push cloud credential bySession ok"_s
                                                : u"push cloud credential bySession failed"_s);
        co_return pushed;
    } catch (...) {
        logCaught(kServerSyncTag, u"push bySession error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return false;
    }
}
