#pragma once

#include "account/src/network/json_kit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <variant>

// A reply's body as the client hands it over: decoded JSON for a JSON content type, else text.
using HttpBody = std::variant<Json, QString>;

// A reply that reached its end.
struct HttpResponse {
    int status = 0;
    QString contentType;
    QByteArray bytes;
    HttpBody body;
    // The reply's headers as they came (a failed status's too: its Retry-After, a redirect's
    // Location).
    QList<std::pair<QByteArray, QByteArray>> headers = {};

    // The body when it is a JSON object.
    const Json* jsonObject() const
    {
        const Json* json = std::get_if<Json>(&body);
        return json != nullptr && json->is_object() ? json : nullptr;
    }
};

// True for "application/json", "text/json" and any type whose subtype ends in "+json".
bool isJsonContentType(const QString& contentType);
// The body of a reply: JSON when the content type says so (empty text reads as null), else text
// (UTF-8, malformed bytes tolerated). Throws nlohmann::json::parse_error for broken JSON.
HttpBody decodeBody(const QString& contentType, const QByteArray& bytes);
