#pragma once

#include "account/src/network/http_failure.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>

// The one text of a failed storage request, for every transport: the method and the URL's path
// (percent-encoded, so it holds no blank), then "HTTP", the status and its standard reason, or,
// without a status, the words of what broke ("connection timeout", "connection error: Connection
// refused"). The URL's query, user info and host, the headers (Authorization) and any signature
// never appear: logs and errors are made from this text. The status number after a blank and the
// reason words stay, because the retry, listing and rate-limit checks read them lower-cased.
// Example: "PUT /dav/TvContent/articles/1.json: HTTP 503 Service Unavailable".
QString describeTransportFailure(QByteArrayView method, const QUrl& url, const HttpFailure& failure);

// `failure` carrying that text, with its kind and its reply (the status) kept. Transports throw
// this in place of the client's failure, whose text holds the whole URL.
HttpFailure transportFailure(QByteArrayView method, const QUrl& url, const HttpFailure& failure);
