#pragma once

#include "account/src/network/json_kit.h"

#include <QString>

// The signed-in user's session as the account server delivers it. `objectId` is the session's
// id; `token` and `encryptionSalt` are secrets (the session is kept in the secure store).
struct AccountSession {
    QString objectId;
    QString userid;
    QString appid;
    QString email;
    QString nickname;
    QString token;
    QString deviceId;
    qint64 state = -1;
    QString encryptionSalt;
    qint64 createdAt = -1;
    qint64 updatedAt = -1;

    // Throws ModelFormatError when "email", "nickname", "token", "deviceId" or "encryptionSalt"
    // is present but not a text, or when `object` is not an object.
    static AccountSession fromJson(const Json& object);
    // JSON text that must hold an object; throws on anything else.
    static AccountSession decode(const QString& text);

    // The keys in their fixed order.
    Json toJson() const;
    QString encode() const;

    bool operator==(const AccountSession&) const = default;
};
