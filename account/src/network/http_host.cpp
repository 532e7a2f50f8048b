/*
 * Builds the account server's client from fixed settings and hands out separately owned clients
 * for other uses.
 */
#include "account/src/network/http_host.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

HttpHost::HttpHost(QNetworkAccessManager& network, const QString& accountServerUrl)
    : accountClient_(network, accountClientOptions(accountServerUrl))
{}

std::unique_ptr<HttpClient> HttpHost::clientFor(QNetworkAccessManager& network, HttpClientOptions options)
{
    return std::make_unique<HttpClient>(network, std::move(options));
}

HttpClientOptions HttpHost::accountClientOptions(const QString& accountServerUrl)
{
    HttpClientOptions options;
    options.baseUrl = accountServerUrl + u"/"_s;
    options.connectTimeout = 15s;
    // This limit restarts with each piece of the reply, so a long reply that keeps arriving may
    // take more than 15 s in total.
    options.receiveTimeout = 15s;
    options.contentType = u"application/x-www-form-urlencoded"_s;
    return options;
}
