/*
 * Pulls and pushes a JSON root object that is encrypted on the way. The public calls fix the
 * operation name for the log and the kind of id, then hand over to pull or push. pull fetches,
 * decrypts, parses and checks the object; push dumps, encrypts and saves. A std::exception from
 * these steps ends in a logged failed or false result. The client and the crypto service are held
 * by reference and must outlive this object and its running tasks.
 */
#include "account/src/services/cloud_config_service.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/cloud_crypto_service.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

const QString kServiceTag = u"CloudConfigService"_s;

// Top-level key names only, such as "[a, b]", so the log shows which sections came without their
// values.
QString rootKeyList(const Json& root)
{
    QStringList keys;
    for (const auto& item : root.items())
        keys.append(QString::fromStdString(item.key()));
    return u"["_s + keys.join(u", "_s) + u"]"_s;
}

QString updatedText(const CloudConfigResponse& response)
{
    return response.updatedAt ? QString::number(*response.updatedAt) : u"null"_s;
}

} // namespace

CloudConfigService::CloudConfigService(HttpClient& client, const CloudCryptoService& crypto)
    : api_(client)
    , crypto_(crypto)
{}

QCoro::Task<CloudPullResult> CloudConfigService::pullFromCloudDetailed(QString password, QString sessionId)
{
    return pull(u"pullFromCloudDetailed"_s, false, std::move(password), std::move(sessionId));
}

QCoro::Task<CloudPullResult> CloudConfigService::pullFromCloudByUserDetailed(QString password, QString userid)
{
    return pull(u"pullFromCloudByUserDetailed"_s, true, std::move(password), std::move(userid));
}

QCoro::Task<std::optional<std::pair<Json, QString>>> CloudConfigService::pullFromCloudByUser(QString password,
                                                                                             QString userid)
{
    const CloudPullResult result =
        co_await pullFromCloudByUserDetailed(std::move(password), std::move(userid));
    // Empty and failed both become nullopt here; a caller that must tell them apart, for example
    // before overwriting the cloud copy, needs pullFromCloudByUserDetailed.
    if (!result.config)
        co_return std::nullopt;
    co_return std::pair(*result.config, result.userSalt);
}

QCoro::Task<bool> CloudConfigService::pushToCloud(Json root, QString password, QString sessionSalt,
                                                  QString sessionId)
{
    return push(u"pushToCloud"_s, false, std::move(root), std::move(password), std::move(sessionSalt),
                std::move(sessionId));
}

QCoro::Task<bool> CloudConfigService::pushToCloudByUser(Json root, QString password, QString userSalt,
                                                        QString userid)
{
    return push(u"pushToCloudByUser"_s, true, std::move(root), std::move(password), std::move(userSalt),
                std::move(userid));
}

QCoro::Task<CloudPullResult> CloudConfigService::pull(QString operation, bool byUser, QString password,
                                                      QString id)
{
    const QString prefix = operation + u": "_s;
    try {
        CloudConfigResponse response;
        if (byUser)
            response = co_await api_.getConfigByUser(id);
        else
            response = co_await api_.getConfig(id);
        // An absent blob and an empty one are treated alike: there is nothing to decrypt, which is
        // a normal result and not a failure.
        const QString blob = response.encryptedConfig.value_or(QString());
        if (blob.isEmpty()) {
            UnifiedLog::info(kServiceTag, prefix + u"status=empty"_s);
            co_return CloudPullResult{CloudPullStatus::empty, std::nullopt, {}};
        }
        const std::optional<QString> plain = co_await crypto_.decrypt(blob, password);
        // Describes the blob by its size and time, not its content; the size counts the characters
        // of the encrypted text.
        const QString lengths =
            u"encLen="_s + QString::number(blob.size()) + u" updatedAt="_s + updatedText(response);
        if (!plain) {
            UnifiedLog::warn(kServiceTag, prefix + u"status=decrypt_failed "_s + lengths);
            co_return CloudPullResult{CloudPullStatus::failed, std::nullopt, {}};
        }
        Json root = Json::parse(plain->toStdString());
        // Valid JSON such as [] or 5 is refused too; the throw lands in the handler below and
        // gives failed.
        if (!root.is_object())
            throw std::runtime_error("root map is not a JSON object");
        // Only a pull by user id passes a salt on; by session id it stays empty even if the reply
        // held one.
        const QString userSalt = byUser ? response.userSalt.value_or(QString()) : QString();
        UnifiedLog::info(
            kServiceTag,
            prefix + u"status=ok "_s + lengths +
                (byUser ? u" hasSalt="_s + (userSalt.isEmpty() ? u"false"_s : u"true"_s) : QString()) +
                u" sections="_s + rootKeyList(root));
        co_return CloudPullResult{CloudPullStatus::ok, std::move(root), userSalt};
    } catch (const std::exception& error) {
        // Asks for the type only: a JSON parse error's message can quote the text it stopped at,
        // which here is decrypted content.
        logCaught(kServiceTag, prefix + u"status=error type="_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return CloudPullResult{CloudPullStatus::failed, std::nullopt, {}};
    }
}

QCoro::Task<bool> CloudConfigService::push(QString operation, bool byUser, Json root, QString password,
                                           QString salt, QString id)
{
    try {
        // dump throws on strings that are not valid UTF-8, so it stands inside the try and such a
        // root gives false before anything is sent.
        const QString plain = QString::fromStdString(root.dump());
        // The salt goes into the encryption only; the save calls below send just the id and the
        // blob.
        const QString blob = co_await crypto_.encrypt(plain, password, salt);
        if (byUser)
            co_await api_.saveConfigByUser(id, blob);
        else
            co_await api_.saveConfig(id, blob);
        qInfo().noquote() << u"[CloudConfig] "_s + operation + u": 云端同步成功"_s;
        co_return true;
    } catch (const std::exception&) {
        logCaught(kServiceTag, operation + u" error: "_s, {.level = LogLevel::Info});
        co_return false;
    }
}
