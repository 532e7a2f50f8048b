#pragma once

#include "account/src/network/http_response.h"

#include <QString>
#include <optional>
#include <stdexcept>

// A request that did not give a usable reply, as the HTTP client reports it.
class HttpFailure : public std::runtime_error {
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        // The status failed the client's validation; `response` holds the reply.
        BadResponse,
        Canceled,
        // The connection could not be made (refused, no route, no name).
        ConnectionError,
        // The reply body grew past the client's cap.
        TooLarge,
        Unknown,
    };

    HttpFailure(Kind kind, QString detail, std::optional<HttpResponse> response = std::nullopt)
        : std::runtime_error(detail.toStdString())
        , kind_(kind)
        , detail_(std::move(detail))
        , response_(std::move(response))
    {}

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    const std::optional<HttpResponse>& response() const { return response_; }

private:
    Kind kind_;
    QString detail_;
    std::optional<HttpResponse> response_;
};
