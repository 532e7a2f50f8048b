/*
 * Turns a session between its struct form and JSON text. Reading runs from decode() through
 * fromJson(), writing from toJson() through encode(), and both directions use the same key names.
 * Keys that are missing on reading give empty texts or -1, while a wrongly typed strict text fails
 * the whole session.
 */
#include "account/src/models/account_session.h"

#include "account/src/models/model_readers.h"

AccountSession AccountSession::fromJson(const Json& object)
{
    if (!object.is_object())
        throw ModelFormatError("a session is not a JSON object");
    const auto field = [&object](const char* key) {
        return jsonField(object, key);
    };
    // "_id" is used only when "objectId" is missing or null; an empty "objectId" text is kept and
    // does not fall back.
    const Json* objectId = field("objectId");
    if (objectId == nullptr || objectId->is_null())
        objectId = field("_id");

    AccountSession session;
    session.objectId = jsonString(objectId);
    session.userid = jsonString(field("userid"));
    session.appid = jsonString(field("appid"));
    session.email = readStrictText(field("email"), "email");
    session.nickname = readStrictText(field("nickname"), "nickname");
    session.token = readStrictText(field("token"), "token");
    session.deviceId = readStrictText(field("deviceId"), "deviceId");
    // A numeric text counts too, so "3" reads as 3; -1 marks a value that is absent or unreadable.
    session.state = readInteger(field("state"), -1);
    session.encryptionSalt = readStrictText(field("encryptionSalt"), "encryptionSalt");
    session.createdAt = readInteger(field("createdAt"), -1);
    session.updatedAt = readInteger(field("updatedAt"), -1);
    return session;
}

AccountSession AccountSession::decode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    Json object;
    try {
        object = Json::parse(utf8.cbegin(), utf8.cend());
    } catch (const Json::parse_error& e) {
        // The parser's own exception is rethrown as ModelFormatError, so bad JSON and a wrong
        // shape reach the caller as one type.
        throw ModelFormatError(std::string("a session is not JSON: ") + e.what());
    }
    return fromJson(object);
}

Json AccountSession::toJson() const
{
    return Json{
        {"objectId", objectId.toStdString()},
        {"userid", userid.toStdString()},
        {"appid", appid.toStdString()},
        {"email", email.toStdString()},
        {"nickname", nickname.toStdString()},
        {"token", token.toStdString()},
        {"deviceId", deviceId.toStdString()},
        {"state", state},
        {"encryptionSalt", encryptionSalt.toStdString()},
        {"createdAt", createdAt},
        {"updatedAt", updatedAt},
    };
}

QString AccountSession::encode() const
{
    return QString::fromStdString(toJson().dump());
}
