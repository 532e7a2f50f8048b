#pragma once

// The HTTP parts the chat stream and the connection test share.

#include "app/features/ai/ai_config.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// A POST to `endpoint` with the protocol's key headers; redirects are not followed, so the key
// never travels to an address the user did not enter.
QNetworkRequest aiNetworkRequest(const QUrl& endpoint, const QString& apiKey, AiProtocol protocol,
                                 bool acceptEventStream);

// The endpoint as a URL; absent, with the Chinese reason in `problem`, when it is no http(s) address.
std::optional<QUrl> aiEndpointUrl(const QString& endpoint, QString* problem);

// Why a request got no response head, in Chinese.
QString aiNetworkFailureReason(QNetworkReply::NetworkError error, bool timedOut,
                               std::chrono::milliseconds limit);

// The error text of a failed status: the service's error message where its body has one.
QString aiStatusErrorText(int status, const QByteArray& body);
