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

// Why a request got no response head, in Chinese, for the log.
QString aiNetworkFailureReason(QNetworkReply::NetworkError error, bool timedOut,
                               std::chrono::milliseconds limit);

// The error text of a failed status, for the log: the service's error message where its body has one.
QString aiStatusErrorText(int status, const QByteArray& body);

// What a user can do something about when an AI request fails.
enum class AiFailureCause {
    wrongKey,
    wrongAddress,
    modelMissing,
    quota,
    serverError,
    offline,
    refused,
    webPage
};

// The cause of a failed status; `serviceText` (aiStatusErrorText) tells a missing model and a spent
// quota from the status's other meanings.
AiFailureCause aiStatusFailureCause(int status, const QString& serviceText);
// The cause of an error event inside an answer that had begun.
AiFailureCause aiStreamErrorCause(const QString& serviceText);
// The cause of a request that got no response head.
AiFailureCause aiNetworkFailureCause(QNetworkReply::NetworkError error, bool timedOut);
// A successful status whose body is a web page (a sign-in page, a site's home page) and no answer.
// `bodyStart` is the first bytes of the body.
bool aiAnswerIsWebPage(const QString& contentType, const QByteArray& bodyStart);
// The one Chinese sentence the user is shown for `cause`; the technical text goes to the log.
QString aiFailureSentence(AiFailureCause cause);
