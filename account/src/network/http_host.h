#pragma once

#include "account/src/network/http_client.h"

#include <memory>

// The holder of the account server's client, and the factory of standalone clients for other
// services. The account client sends form-encoded bodies and gives up after 15 s without a
// connection or without reply data.
class HttpHost {
public:
    // `accountServerUrl` is the server's address; the client's base is that address and "/".
    HttpHost(QNetworkAccessManager& network, const QString& accountServerUrl);

    HttpClient& accountClient() { return accountClient_; }
    QNetworkAccessManager& network() const { return accountClient_.network(); }

    // A new client that the caller owns. Unset options keep the defaults: no base URL, no
    // time-outs, no headers, no content type, statuses 200 to 299 accepted.
    static std::unique_ptr<HttpClient> clientFor(QNetworkAccessManager& network,
                                                 HttpClientOptions options = {});
    // The account client's settings for a server address.
    static HttpClientOptions accountClientOptions(const QString& accountServerUrl);

private:
    HttpClient accountClient_;
};
