#include "account/src/network/http_client.h"

#include "account/src/network/http_failure.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using Kind = HttpFailure::Kind;

// Watches one reply through its phases (connecting, sending, waiting for and reading the reply)
// and aborts it when a phase stalls longer than the client allows, when the whole request outlasts
// its deadline, or when the reply grows past its cap, remembering why.
// The end of connecting shows as the request going out; a POST or PUT without body never reports
// that, so for it the first phase may last as long as connecting and waiting together.
class RequestWatchdog final : public QObject {
public:
    RequestWatchdog(QNetworkReply* reply, const HttpClientOptions& options, bool reportsSending)
        : reply_(reply)
        , sendTimeout_(options.sendTimeout)
        , receiveTimeout_(options.receiveTimeout)
        , maxReplyBytes_(options.maxReplyBytes)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { stop(phaseKind_); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { stop(phaseKind_); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0 && phase_ <= Phase::Sending)
                enter(Phase::Sending);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::Receiving); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            enter(Phase::Receiving);
            if (const QVariant length =
                    reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
                length.isValid())
                checkSize(length.toLongLong());
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            enter(Phase::Receiving);
            checkSize(received);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { enter(Phase::Receiving); });
        if (reportsSending)
            arm(Kind::ConnectTimeout, options.connectTimeout);
        else if (options.connectTimeout && options.receiveTimeout)
            arm(Kind::ConnectTimeout, *options.connectTimeout + *options.receiveTimeout);
        if (options.totalTimeout)
            deadline_.start(*options.totalTimeout);
    }

    std::optional<Kind> fired() const { return fired_; }

private:
    enum class Phase { Connecting, Sending, Receiving };

    // Entering a phase, or making progress in it, restarts its limit.
    void enter(Phase phase)
    {
        if (phase < phase_ || fired_)
            return;
        phase_ = phase;
        if (phase == Phase::Sending)
            arm(Kind::SendTimeout, sendTimeout_);
        else if (phase == Phase::Receiving)
            arm(Kind::ReceiveTimeout, receiveTimeout_);
    }

    void checkSize(qint64 bytes)
    {
        if (maxReplyBytes_ && bytes > *maxReplyBytes_)
            stop(Kind::TooLarge);
    }

    // Aborting finishes the reply, which resumes the request and ends this watchdog's life: not
    // from inside one of its own timers or of the reply's signals.
    void stop(Kind why)
    {
        if (fired_)
            return;
        fired_ = why;
        timer_.stop();
        deadline_.stop();
        if (reply_)
            QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    void arm(Kind kind, std::optional<std::chrono::milliseconds> limit)
    {
        phaseKind_ = kind;
        if (limit)
            timer_.start(*limit);
        else
            timer_.stop();
    }

    QPointer<QNetworkReply> reply_;
    std::optional<std::chrono::milliseconds> sendTimeout_;
    std::optional<std::chrono::milliseconds> receiveTimeout_;
    std::optional<qint64> maxReplyBytes_;
    QTimer timer_;
    QTimer deadline_;
    Phase phase_ = Phase::Connecting;
    Kind phaseKind_ = Kind::ConnectTimeout;
    std::optional<Kind> fired_;
};

// Frees the reply on the event loop once the coroutine is done with it.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

Kind kindOfNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return Kind::Canceled;
    case QNetworkReply::TimeoutError:
        return Kind::ConnectTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::BadCertificate;
    case QNetworkReply::ConnectionRefusedError:
    // The connection closed before the reply was whole.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return Kind::ConnectionError;
    default:
        return Kind::Unknown;
    }
}

bool acceptedStatus(const HttpClientOptions& options, int status)
{
    return options.validateStatus ? options.validateStatus(status) : status >= 200 && status <= 299;
}

// The reply of a failed status, its body decoded where it can be.
HttpResponse failedStatusResponse(int status, const QString& contentType, const QByteArray& bytes,
                                  HttpHeaders headers)
{
    HttpResponse response{status, contentType, bytes, QString::fromUtf8(bytes), std::move(headers)};
    try {
        response.body = decodeBody(contentType, bytes);
    } catch (const std::exception&) {
        // A broken body of a failed status is kept as text.
    }
    return response;
}

} // namespace

HttpClient::HttpClient(QNetworkAccessManager& network, HttpClientOptions options)
    : network_(network)
    , options_(std::move(options))
{}

QCoro::Task<HttpResponse> HttpClient::postForm(QString path, FormFields fields)
{
    return send(HttpRequest{"POST", std::move(path), encodeForm(fields), {}, {}});
}

QCoro::Task<HttpResponse> HttpClient::putForm(QString path, FormFields fields)
{
    return send(HttpRequest{"PUT", std::move(path), encodeForm(fields), {}, {}});
}

QCoro::Task<HttpResponse> HttpClient::get(QString path)
{
    return send(HttpRequest{"GET", std::move(path), {}, {}, {}});
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, HttpHeaders* replyHeaders)
{
    QNetworkRequest networkRequest(urlFor(request.path));
    if (options_.redirectPolicy)
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, *options_.redirectPolicy);
    for (const auto& [name, value] : options_.headers)
        networkRequest.setRawHeader(name, value);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    const QString contentType = request.contentType.isEmpty() ? options_.contentType : request.contentType;
    if (!contentType.isEmpty() && request.method != "GET")
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    QNetworkReply* sent = nullptr;
    if (request.method == "GET")
        sent = network_.get(networkRequest);
    else if (request.method == "POST")
        sent = network_.post(networkRequest, request.body);
    else if (request.method == "PUT")
        sent = network_.put(networkRequest, request.body);
    else if (request.method == "HEAD")
        sent = network_.head(networkRequest);
    else
        sent = network_.sendCustomRequest(networkRequest, request.method, request.body);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);
    RequestWatchdog watchdog(reply.get(), options_, request.method == "GET" || !request.body.isEmpty());

    // Read as it arrives: a reply of megabytes (a listing) copied out in one piece at its end holds
    // this thread for milliseconds. The receiver ends the connection with this call.
    QByteArray bytes;
    QObject receiver;
    QObject::connect(reply.get(), &QIODevice::readyRead, &receiver,
                     [&bytes, arriving = reply.get()] { bytes += arriving->readAll(); });
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString replyType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // An aborted reply is closed: nothing to read.
    if (reply->isOpen())
        bytes += reply->readAll();
    else
        bytes.clear();
    const QString detail = reply->errorString();

    // The reply may have ended before the queued abort ran: what the watchdog saw still counts.
    if (const auto stopped = watchdog.fired()) {
        if (*stopped == Kind::TooLarge)
            throw HttpFailure(Kind::TooLarge,
                              u"reply larger than %1 bytes"_s.arg(options_.maxReplyBytes.value_or(0)));
        throw HttpFailure(*stopped, u"request timed out"_s);
    }
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw HttpFailure(Kind::Canceled, detail);
    if (!statusAttribute.isValid())
        throw HttpFailure(kindOfNetworkError(reply->error()), detail);

    const int status = statusAttribute.toInt();
    if (!acceptedStatus(options_, status))
        throw HttpFailure(Kind::BadResponse, u"bad response status %1"_s.arg(status),
                          failedStatusResponse(status, replyType, bytes, reply->rawHeaderPairs()));
    // The headers arrived, then the connection or the protocol broke. (Errors from 200 on up to
    // the protocol errors only restate an HTTP status that the client accepted; a redirect the
    // policy did not follow is handed over as the redirect it is.)
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && error != QNetworkReply::InsecureRedirectError &&
        (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure ||
         error == QNetworkReply::ProtocolUnknownError))
        throw HttpFailure(kindOfNetworkError(error), detail);

    HttpResponse response{status, replyType, bytes, QString(), reply->rawHeaderPairs()};
    if (replyHeaders != nullptr)
        *replyHeaders = response.headers;
    try {
        if (options_.decodeBody)
            response.body = decodeBody(replyType, bytes);
    } catch (const std::exception& e) {
        throw HttpFailure(Kind::Unknown, u"reply could not be decoded: "_s + QString::fromUtf8(e.what()));
    }
    co_return response;
}
