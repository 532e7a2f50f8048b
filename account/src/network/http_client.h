#pragma once

#include "account/src/network/form_encoding.h"
#include "account/src/network/http_response.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// How a client talks: its base URL, its time-outs (unset: none), headers sent with every request,
// the content type of request bodies and which statuses count as a reply.
struct HttpClientOptions {
    QString baseUrl;
    // Until the connection is up and the request is on its way.
    std::optional<std::chrono::milliseconds> connectTimeout;
    // Between two pieces of the request body going out.
    std::optional<std::chrono::milliseconds> sendTimeout;
    // From the request having gone out until the reply starts, and between two pieces of it.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // The whole request, from sending to the last byte of the reply, however the bytes trickle in.
    // It fails with the time-out of the phase it was in.
    std::optional<std::chrono::milliseconds> totalTimeout;
    // The most bytes a reply body may have, counted as they arrive (a chunked reply names no
    // length); past it the request fails with TooLarge.
    std::optional<qint64> maxReplyBytes;
    HttpHeaders headers;
    QString contentType;
    // Null: statuses 200 to 299 are replies.
    std::function<bool(int)> validateStatus;
    // Unset: the network access manager's own policy.
    std::optional<QNetworkRequest::RedirectPolicy> redirectPolicy = std::nullopt;
    // False: accepted replies keep only their bytes (`body` stays empty). For clients that read
    // bytes anyway, where decoding a large listing as text would stall the caller's thread.
    bool decodeBody = true;
};

struct HttpRequest {
    QByteArray method = "GET";
    // Appended to the base URL (see joinUrl); a full URL when the base is empty.
    QString path;
    QByteArray body;
    // Replaces the client's content type when set.
    QString contentType;
    HttpHeaders headers;
};

// One HTTP client over a shared network access manager, which must outlive it. Every request is
// one coroutine that gives the decoded reply or throws HttpFailure; nothing is retried.
class HttpClient {
public:
    HttpClient(QNetworkAccessManager& network, HttpClientOptions options);

    // `replyHeaders`, when given, receives the headers of an accepted reply; it must outlive the call.
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request, HttpHeaders* replyHeaders = nullptr);
    [[nodiscard]] QCoro::Task<HttpResponse> postForm(QString path, FormFields fields);
    [[nodiscard]] QCoro::Task<HttpResponse> putForm(QString path, FormFields fields);
    [[nodiscard]] QCoro::Task<HttpResponse> get(QString path);

    QUrl urlFor(const QString& path) const { return joinUrl(options_.baseUrl, path); }
    const HttpClientOptions& options() const { return options_; }
    QNetworkAccessManager& network() const { return network_; }

private:
    QNetworkAccessManager& network_;
    HttpClientOptions options_;
};
