/*
 * Sends and reads the encrypted configuration over HTTP, keyed by session id or user id. The
 * public calls only choose the path and the name of the id field; fetch and save do the request.
 * Both pass the reply through cloudReplyData, which separates data, refusal and unreadable reply.
 * Other std::exceptions are wrapped into CloudConfigApiException, so callers can handle one type,
 * with a code only when the server sent one.
 */
#include "account/src/services/cloud_config_api.h"

#include "account/src/network/form_encoding.h"
#include "account/src/network/http_client.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFetchFailed = u"获取配置失败"_s;
const QString kSaveFailed = u"保存配置失败"_s;

// The reply's data on success; throws CloudConfigApiException when refused, std::runtime_error
// when the reply cannot be read.
Json cloudReplyData(const HttpResponse& response, const QString& refusedText)
{
    // A body that is not a JSON object raises a plain runtime_error, which fetch and save wrap
    // without a code.
    const Json* body = response.jsonObject();
    if (body == nullptr)
        throw std::runtime_error("reply is not a JSON object");
    const Json* code = jsonField(*body, "code");
    const bool integerCode = code != nullptr && code->is_number_integer();
    if (integerCode && (code->get<qint64>() == 600 || code->get<qint64>() == 0)) {
        const Json* data = jsonField(*body, "data");
        // Success without a data object gives {}, so {"code":600,"data":null} is no error:
        // getConfig then returns a response with its fields absent.
        return data != nullptr && data->is_object() ? *data : Json::object();
    }
    // The string "600" is an unreadable reply, not a success. A missing code passes this test and
    // ends below as a refusal without a number.
    if (code != nullptr && !integerCode)
        throw std::runtime_error("reply code is not an integer");
    const Json* msg = jsonField(*body, "msg");
    const QString message = msg != nullptr && !msg->is_null() ? jsonText(*msg) : refusedText;
    throw CloudConfigApiException(message,
                                  code != nullptr ? std::optional(code->get<qint64>()) : std::nullopt);
}

} // namespace

CloudConfigResponse CloudConfigResponse::fromJson(const Json& data)
{
    // A null value counts as absent, like a missing key, and is kept away from the converters.
    CloudConfigResponse response;
    if (const Json* blob = jsonField(data, "encryptedConfig"); blob != nullptr && !blob->is_null())
        response.encryptedConfig = jsonString(blob);
    if (const Json* updated = jsonField(data, "updatedAt"); updated != nullptr && !updated->is_null())
        response.updatedAt = jsonInt(updated);
    if (const Json* salt = jsonField(data, "userSalt"); salt != nullptr && !salt->is_null())
        response.userSalt = jsonString(salt);
    return response;
}

// what() carries message and code together in UTF-8, as in "CloudConfigApiException: 获取配置失败 (code:
// 401)"; message() gives the message alone.
CloudConfigApiException::CloudConfigApiException(const QString& message, std::optional<qint64> code)
    : std::runtime_error(QString(u"CloudConfigApiException: "_s + message + u" (code: "_s +
                                 (code ? QString::number(*code) : u"null"_s) + u")"_s)
                             .toStdString())
    , message_(message)
    , code_(code)
{}

QCoro::Task<CloudConfigResponse> CloudConfigApi::getConfig(QString sessionId)
{
    // Not a coroutine itself: the id is moved into fetch's parameter, which the coroutine frame
    // keeps across the wait.
    return fetch(u"account/cloudConfig"_s, u"sessionId"_s, std::move(sessionId));
}

QCoro::Task<CloudConfigResponse> CloudConfigApi::getConfigByUser(QString userid)
{
    return fetch(u"account/userCloudConfig"_s, u"userid"_s, std::move(userid));
}

QCoro::Task<> CloudConfigApi::saveConfig(QString sessionId, QString encryptedConfig)
{
    return save(u"account/cloudConfig"_s, u"sessionId"_s, std::move(sessionId), std::move(encryptedConfig));
}

QCoro::Task<> CloudConfigApi::saveConfigByUser(QString userid, QString encryptedConfig)
{
    return save(u"account/userCloudConfig"_s, u"userid"_s, std::move(userid), std::move(encryptedConfig));
}

QCoro::Task<CloudConfigResponse> CloudConfigApi::fetch(QString path, QString idName, QString id)
{
    try {
        const FormFields query{{idName, id}};
        const QString target = path + u"?"_s + QString::fromLatin1(encodeForm(query));
        const HttpResponse response = co_await client_.get(target);
        co_return CloudConfigResponse::fromJson(cloudReplyData(response, kFetchFailed));
    } catch (const CloudConfigApiException&) {
        // This handler must come before the one for std::exception, which would also match and
        // replace the server's code with none.
        throw;
    } catch (const std::exception& error) {
        throw CloudConfigApiException(kFetchFailed + u": "_s + QString::fromUtf8(error.what()), std::nullopt);
    }
}

QCoro::Task<> CloudConfigApi::save(QString path, QString idName, QString id, QString encryptedConfig)
{
    try {
        FormFields fields{{idName, id}, {u"encryptedConfig"_s, encryptedConfig}};
        const HttpResponse response = co_await client_.postForm(path, std::move(fields));
        // Called for its checks only: it throws on a refusal, and the data of a success is
        // dropped.
        cloudReplyData(response, kSaveFailed);
    } catch (const CloudConfigApiException&) {
        throw;
    } catch (const std::exception& error) {
        throw CloudConfigApiException(kSaveFailed + u": "_s + QString::fromUtf8(error.what()), std::nullopt);
    }
}
