#include "account/src/cloud/transport/webdav_backend.h"

#include "account/src/async/background_work.h"
#include "account/src/cloud/transport/clock_sleep.h"
#include "account/src/cloud/transport/foreign_reply.h"
#include "account/src/cloud/transport/transport_failure.h"
#include "account/src/cloud/transport/webdav_multistatus.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kWebDavTag = u"WebDAV"_s;
constexpr int kWebDavAttempts = 3;
constexpr std::chrono::milliseconds kWebDavFirstRetryWait{500};

// Failures that may pass on their own: overload, rate limits and broken or slow connections. Read
// from the failure's kind and status, never its text, which holds the request path.
bool isPassingWebDavFailure(const HttpFailure& failure)
{
    if (const std::optional<HttpResponse>& reply = failure.response(); reply && reply->status > 0)
        return reply->status == 429 || reply->status == 503 || reply->status == 504;
    switch (failure.kind()) {
    case HttpFailure::Kind::ConnectTimeout:
    case HttpFailure::Kind::SendTimeout:
    case HttpFailure::Kind::ReceiveTimeout:
    // Also a connection closed before or during the reply.
    case HttpFailure::Kind::ConnectionError:
        return true;
    case HttpFailure::Kind::BadCertificate:
    case HttpFailure::Kind::BadResponse:
    case HttpFailure::Kind::Canceled:
    case HttpFailure::Kind::TooLarge:
    case HttpFailure::Kind::Unknown:
        break;
    }
    return false;
}

QString webDavStatusText(const HttpFailure& failure)
{
    return failure.response() ? QString::number(failure.response()->status) : u"null"_s;
}

QByteArray webDavBasicAuthorization(const QString& username, const QString& password)
{
    return "Basic " + (username + u':' + password).toUtf8().toBase64();
}

// The failure of a reply whose status the operation does not take, e.g. "WebDAV 下载失败: HTTP 206".
HttpFailure webDavStatusFailure(const QString& what, const HttpResponse& reply)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, u"%1: HTTP %2"_s.arg(what).arg(reply.status), reply);
}

} // namespace

WebDavBackend::WebDavBackend(QNetworkAccessManager& network, Clock& clock,
                             std::shared_ptr<StoragePauses> pauses)
    : network_(network)
    , clock_(clock)
    , pauses_(pauses ? std::move(pauses) : std::make_shared<StoragePauses>())
{}

QCoro::Task<> WebDavBackend::init(CloudCredential credential, QString workDir)
{
    workDir_ = workDir.startsWith(u'/') ? workDir : u'/' + workDir;
    // User info typed into the address is never sent nor written anywhere: the account and
    // password fields sign in.
    QString baseUrl = addressWithoutUserInfo(credential["serverUrl"].value_or(QString()).trimmed());
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    // Replies are read as bytes; a listing of ten thousand files decoded as text stalled the window.
    options.decodeBody = false;
    options.headers = {
        {"Authorization", webDavBasicAuthorization(credential["username"].value_or(QString()),
                                                   credential["password"].value_or(QString()))}};
    options.validateStatus = [](int status) {
        return status < 500;
    };
    // The credential goes to the server named and nowhere a redirect points.
    options.redirectPolicy = QNetworkRequest::SameOriginRedirectPolicy;
    client_ = HttpHost::clientFor(network_, std::move(options));
    storage_ = storageAddressOf(client_->urlFor(u"/"_s));
    co_return;
}

QString WebDavBackend::fullPath(const QString& relative) const
{
    // Each segment percent-encoded: a file named "a#b.png", "x?y.png" or "a%20b.png" is that
    // file, not a fragment, a query or "a b.png".
    QStringList segments;
    const QString path = workDir_ + u'/' + relative;
    for (const QString& segment : path.split(u'/'))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return segments.join(u'/');
}

QCoro::Task<HttpResponse> WebDavBackend::sendOnce(HttpRequest request, HttpHeaders* replyHeaders)
{
    if (!client_)
        throw std::logic_error("WebDavBackend used before init");
    const QByteArray method = request.method;
    const QUrl url = client_->urlFor(request.path);
    QCoro::Task<> waiting = pauses_->awaitTurn(storage_, clock_);
    co_await std::move(waiting);
    std::optional<HttpResponse> reply;
    try {
        QCoro::Task<HttpResponse> sending = client_->send(std::move(request), replyHeaders);
        reply = co_await std::move(sending);
    } catch (const HttpFailure& failure) {
        if (failure.response())
            pauses_->noteReply(storage_, *failure.response(), clock_.now());
        // The client's text may hold the whole URL; this one holds the method and path only.
        throw transportFailure(method, url, failure);
    }
    pauses_->noteReply(storage_, *reply, clock_.now());
    rejectRedirect(url, *reply);
    co_return std::move(*reply);
}

QCoro::Task<HttpResponse> WebDavBackend::sendWithRetry(HttpRequest request, HttpHeaders* replyHeaders)
{
    std::chrono::milliseconds wait = kWebDavFirstRetryWait;
    for (int attempt = 0;; ++attempt) {
        try {
            HttpRequest copy = request;
            QCoro::Task<HttpResponse> sending = sendOnce(std::move(copy), replyHeaders);
            co_return co_await std::move(sending);
        } catch (const HttpFailure& failure) {
            if (!isPassingWebDavFailure(failure) || attempt + 1 >= kWebDavAttempts)
                throw;
        }
        // The next attempt also waits for a pause the server asked for (or is refused).
        ClockSleep sleep(clock_, wait);
        co_await std::move(sleep);
        wait *= 2;
    }
}

QCoro::Task<QList<CloudFile>> WebDavBackend::listFiles(QString dir)
{
    QString path = fullPath(dir);
    while (path.contains(u"//"_s))
        path.replace(u"//"_s, u"/"_s);
    if (!path.endsWith(u'/'))
        path += u'/';
    HttpRequest request{"PROPFIND", path, {}, {}, {{"Depth", "1"}}};
    HttpRequest copy = request;
    QCoro::Task<HttpResponse> sending = sendWithRetry(std::move(copy));
    // Only the server's own answer says the folder is missing (404, or 409 for a missing parent);
    // a failure without one (offline, a name that does not resolve, a time-out, a 5xx) is raised.
    const HttpResponse reply = co_await std::move(sending);
    if (reply.status == 404 || reply.status == 409)
        co_return QList<CloudFile>{};
    if (reply.status != 200 && reply.status != 207) {
        // A wrong password or a forbidden folder is no empty folder.
        const HttpFailure failure(HttpFailure::Kind::BadResponse,
                                  u"bad response status %1"_s.arg(reply.status), reply);
        throw transportFailure(request.method, client_->urlFor(path), failure);
    }
    const QString folderPath =
        QUrl::fromPercentEncoding(client_->urlFor(path).path(QUrl::FullyEncoded).toUtf8());
    // A network's sign-in page in place of the listing is no empty folder.
    if (isWebPage(reply))
        throw foreignReplyOf(reply);
    // A folder of thousands of records is a large document: read it off the calling thread.
    // A listing always names at least the folder itself: an empty body is a reply cut short (a
    // connection closed after the headers), never an empty folder.
    QCoro::Task<DavListingRead> parsing = runInBackground([body = reply.bytes, folderPath] {
        return body.trimmed().isEmpty() ? DavListingRead{} : readDavListing(body, folderPath);
    });
    DavListingRead read = co_await std::move(parsing);
    if (read.kind == DavListingRead::Kind::OtherDocument)
        throw foreignReplyOf(reply);
    if (read.kind != DavListingRead::Kind::Listing) {
        throw HttpFailure(
            HttpFailure::Kind::BadResponse,
            u"WebDAV 服务返回了异常页面（HTTP %1），请检查服务器地址是否正确"_s.arg(reply.status), reply);
    }
    co_return std::move(read.files);
}

QCoro::Task<std::optional<CloudFile>> WebDavBackend::fileInfo(QString path)
{
    const QString full = fullPath(path);
    HttpRequest request{"PROPFIND", full, {}, {}, {{"Depth", "0"}}};
    QCoro::Task<HttpResponse> sending = sendWithRetry(request);
    const HttpResponse reply = co_await std::move(sending);
    if (reply.status == 404)
        co_return std::nullopt;
    const QString folder = full.left(full.lastIndexOf(u'/') + 1);
    const QString folderPath =
        QUrl::fromPercentEncoding(client_->urlFor(folder).path(QUrl::FullyEncoded).toUtf8());
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (reply.status == 200 || reply.status == 207) {
        const DavListingRead read = readDavListing(reply.bytes, folderPath);
        if (isWebPage(reply) || read.kind == DavListingRead::Kind::OtherDocument)
            throw foreignReplyOf(reply);
        for (const CloudFile& file : read.files) {
            if (file.name == name)
                co_return file;
        }
    }
    // Neither the file nor a 404: nothing may be concluded from it.
    const HttpFailure failure(HttpFailure::Kind::BadResponse, u"bad response status %1"_s.arg(reply.status),
                              reply);
    throw transportFailure(request.method, client_->urlFor(full), failure);
}

QCoro::Task<std::optional<QStringList>> WebDavBackend::listFolderNames(QString dir)
{
    QCoro::Task<QList<CloudFile>> listing = listFiles(std::move(dir));
    QStringList names;
    for (const CloudFile& entry : co_await std::move(listing))
        names.append(entry.name);
    co_return names;
}

QCoro::Task<QByteArray> WebDavBackend::downloadBytes(QString path)
{
    HttpRequest request{"GET", fullPath(path), {}, {}, {}};
    QCoro::Task<HttpResponse> sending = sendWithRetry(std::move(request));
    const HttpResponse reply = co_await std::move(sending);
    if (reply.status != 200)
        throw webDavStatusFailure(u"WebDAV 下载失败"_s, reply);
    co_return reply.bytes;
}

QCoro::Task<std::optional<QString>> WebDavBackend::uploadBytes(QByteArray bytes, QString path)
{
    const QString full = fullPath(path);
    const QString folder = full.left(full.lastIndexOf(u'/'));
    QCoro::Task<> creating = ensureDir(folder);
    co_await std::move(creating);

    const QByteArray length = QByteArray::number(bytes.size());
    HttpRequest request{"PUT", full, bytes, u"application/octet-stream"_s, {{"Content-Length", length}}};
    HttpHeaders replyHeaders;
    QCoro::Task<HttpResponse> sending = sendWithRetry(std::move(request), &replyHeaders);
    const HttpResponse reply = co_await std::move(sending);
    if (reply.status != 200 && reply.status != 201 && reply.status != 204)
        throw webDavStatusFailure(u"WebDAV 上传失败"_s, reply);
    // A WebDAV server answers a write with no page; one that does (200 with a body) may be a
    // sign-in page of the network, not the server: the file is read back then too.
    const std::optional<QString> etag = etagHeaderOf(replyHeaders);
    if (etag && !(reply.status == 200 && !reply.bytes.isEmpty()))
        co_return etag;

    // Without an ETag in the reply the file is read back: a tag asked for on its own (a PROPFIND)
    // may already be another device's upload of the same file, and a device that kept it would
    // take the other's record for its own forever.
    try {
        QCoro::Task<std::optional<QString>> reading = etagIfStill(full, bytes);
        co_return co_await std::move(reading);
    } catch (const StoredBytesMismatch&) {
        throw;
    } catch (const HttpFailure&) {
        UnifiedLog::warn(kWebDavTag, u"获取 ETag 失败，降级 mtime"_s);
    }
    co_return std::nullopt;
}

QCoro::Task<> WebDavBackend::deleteFile(QString path)
{
    HttpRequest request{"DELETE", fullPath(path), {}, {}, {}};
    QCoro::Task<HttpResponse> sending = sendWithRetry(std::move(request));
    const HttpResponse reply = co_await std::move(sending);
    if (reply.status != 200 && reply.status != 204 && reply.status != 404)
        throw webDavStatusFailure(u"WebDAV 删除失败"_s, reply);
}

QCoro::Task<> WebDavBackend::ensureDir(QString path)
{
    QString current;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        try {
            QCoro::Task<HttpResponse> sending = sendWithRetry(HttpRequest{"MKCOL", current, {}, {}, {}});
            co_await std::move(sending);
        } catch (const HttpFailure& failure) {
            logCaught(kWebDavTag, u"MKCOL %1: HTTP %2 err="_s.arg(current, webDavStatusText(failure)),
                      {.level = LogLevel::Warn});
            // The write fails with what kept the folder from being made (a busy server), not with
            // what the write then meets (a 409 for the missing folder). Replies below 500 (405 for
            // a folder that is there) are no failure.
            throw;
        }
    }
}

QCoro::Task<std::optional<QString>> WebDavBackend::etagIfStill(QString path, QByteArray bytes)
{
    HttpHeaders replyHeaders;
    QCoro::Task<HttpResponse> sending = sendOnce(HttpRequest{"GET", path, {}, {}, {}}, &replyHeaders);
    const HttpResponse reply = co_await std::move(sending);
    // Other bytes, or none, than were written: the write did not land (or another replaced it).
    if (reply.status != 200 || reply.bytes != bytes)
        throw StoredBytesMismatch(
            u"WebDAV 上传校验失败: 读回的文件与上传的不同（HTTP %1）"_s.arg(reply.status), reply);
    co_return etagHeaderOf(replyHeaders);
}

QCoro::Task<bool> WebDavBackend::testConnection()
{
    try {
        QCoro::Task<> creating = ensureDir(workDir_);
        co_await std::move(creating);
        const QString probe = u".sync_test"_s;
        QByteArray ok = "ok";
        QCoro::Task<std::optional<QString>> uploading = uploadBytes(std::move(ok), probe);
        co_await std::move(uploading);
        QCoro::Task<QByteArray> downloading = downloadBytes(probe);
        const QByteArray read = co_await std::move(downloading);
        QCoro::Task<> deleting = deleteFile(probe);
        co_await std::move(deleting);
        co_return QString::fromUtf8(read) == u"ok"_s;
    } catch (const std::exception&) {
        logCaught(kWebDavTag, u"连接测试失败: "_s, {.level = LogLevel::Warn});
    }
    co_return false;
}

void registerWebDavBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, Clock& clock)
{
    makers.setMaker(CloudTransportKind::WebDav, [&network, &clock, pauses = makers.pauses()] {
        return std::make_unique<WebDavBackend>(network, clock, pauses);
    });
}
