#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QString>
#include <optional>

class HttpFailure;

enum class ApiErrorType { Network, Timeout, Server, Business, Canceled };

// A failed call to the account server, with the Chinese message for the user.
class ApiError : public UserFacingError {
public:
    ApiError(ApiErrorType type, QString msg, std::optional<int> http = std::nullopt);

    // The error for one failure of the HTTP client. A connection that could not be made blames the
    // network only when there is none (`networkUp`, else networkAppearsUp()); otherwise the account
    // server.
    static ApiError from(const HttpFailure& failure, std::optional<bool> networkUp = std::nullopt);

    ApiErrorType type() const { return type_; }
    // The HTTP status, only for a reply whose status failed.
    std::optional<int> http() const { return http_; }
    const QString& msg() const { return message(); }

    // "ApiError(<type>[, http=<status>])[: <msg>]"; also what().
    QString toString() const { return QString::fromStdString(what()); }
    static QString typeName(ApiErrorType type);

private:
    ApiErrorType type_;
    std::optional<int> http_;
};
