#include "account/src/network/http_host.h"

#include "account/src/config/account_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

HttpHost::HttpHost(QNetworkAccessManager& network, const QString& accountServerUrl)
    : accountClient_(network, accountClientOptions(accountServerUrl))
{}

HttpHost& HttpHost::forBaseUrl()
{
    // Neither is ever freed: the account client serves until the process ends, and the manager
    // must outlive every reply awaited on it.
    static HttpHost* host = [] {
        auto* network = new QNetworkAccessManager(QCoreApplication::instance());
        return new HttpHost(*network, accountServerUrl());
    }();
    return *host;
}

std::unique_ptr<HttpClient> HttpHost::clientFor(QNetworkAccessManager& network, HttpClientOptions options)
{
    return std::make_unique<HttpClient>(network, std::move(options));
}

HttpClientOptions HttpHost::accountClientOptions(const QString& accountServerUrl)
{
    HttpClientOptions options;
    options.baseUrl = accountServerUrl + u"/"_s;
    options.connectTimeout = 15s;
    options.receiveTimeout = 15s;
    options.contentType = u"application/x-www-form-urlencoded"_s;
    return options;
}
