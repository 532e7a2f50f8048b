/*
 * Carries file operations to Baidu Pan over HTTP, with paths resolved against the work folder that
 * init sets up, so init has to come first. Each request takes its token from the shared manager;
 * get additionally refreshes and repeats once when the service refuses that token. Listings fill
 * fsIds_ as a side effect, and downloads turn a path into an id through it, then an id into a
 * link, then the link into bytes. Failures leave as HttpFailure with text built here, except in
 * testConnection, which reduces them to false.
 */
#include "account/src/cloud/transport/baidu_pan_backend.h"

#include "account/src/cloud/transport/transport_failure.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"
#include "account/src/network/multipart_form.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the limit asked for and as the mark of a full page in listFiles, so the two stay
// equal.
constexpr int kBaiduPageSize = 1000;
constexpr qint64 kBaiduNoSuchFolder = -9;
constexpr qint64 kBaiduFolderExists = -8;
// This code and the next are the two that make get refresh the token and try again.
constexpr qint64 kBaiduAccessTokenInvalid = -6;
constexpr qint64 kBaiduAccessTokenRefused = 31045;

// A reply as an object: anything else (empty, not JSON, not an object) is an empty object.
Json baiduJson(const QByteArray& text)
{
    Json json = Json::parse(text.toStdString(), nullptr, false);
    return json.is_object() ? json : Json::object();
}

qint64 baiduErrno(const Json& reply)
{
    return jsonInt(jsonField(reply, "errno"));
}

// Keeps the order of the list: {method, list}, {dir, /a b} becomes "method=list&dir=%2Fa%20b". The
// separators are added outside the encoding, so an "&" or "=" within a value cannot split it.
QByteArray encodedBaiduQuery(const BaiduQuery& query)
{
    QByteArray encoded;
    for (const auto& [name, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

// The transport's failure text, plus the service's errno when its reply names one: the rate-limit
// check looks for 31045 in the text.
HttpFailure baiduFailure(QByteArrayView method, const QUrl& url, const HttpFailure& failure)
{
    QString text = describeTransportFailure(method, url, failure);
    if (const std::optional<HttpResponse>& response = failure.response()) {
        const Json reply = baiduJson(response->bytes);
        if (const Json* code = jsonField(reply, "errno"))
            text += u" errno "_s + QString::number(jsonInt(code));
    }
    // Kind and response are carried over, because isBaiduAuthError reads the errno from the
    // response of this rewritten failure.
    return HttpFailure(failure.kind(), text, failure.response());
}

HttpFailure baiduReplyFailure(const QString& what, const Json& reply)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, what + jsonText(reply));
}

// A failure without a response, such as a lost connection, says nothing about the token and causes
// no refresh.
bool isBaiduAuthError(const HttpFailure& failure)
{
    if (!failure.response())
        return false;
    const qint64 code = baiduErrno(baiduJson(failure.response()->bytes));
    return code == kBaiduAccessTokenRefused || code == kBaiduAccessTokenInvalid;
}

} // namespace

BaiduPanBackend::BaiduPanBackend(QNetworkAccessManager& network,
                                 std::shared_ptr<BaiduOAuthTokenManager> tokens, BaiduPanEndpoints endpoints)
    : tokens_(std::move(tokens))
    , endpoints_(std::move(endpoints))
{
    HttpClientOptions options;
    // As the other transports: one stalled request must not hold every later run.
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    // Replies are read as bytes; a listing of ten thousand files decoded as text stalled the window.
    options.decodeBody = false;
    options.headers = {{"User-Agent", endpoints_.userAgent}};
    // Redirects are followed, but not from https to plain http.
    options.redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;
    client_ = HttpHost::clientFor(network, std::move(options));
}

QString BaiduPanBackend::sandboxRoot() const
{
    const QString root = credential_ ? (*credential_)["sandboxRoot"].value_or(QString()) : QString();
    return root.isEmpty() ? endpoints_.defaultSandboxRoot : root;
}

QCoro::Task<> BaiduPanBackend::init(CloudCredential credential, QString workDir)
{
    // "sync/" and "/sync" both become "/sync", while "" and "/" become empty, which makes the
    // sandbox root itself the work folder.
    if (workDir.endsWith(u'/'))
        workDir.chop(1);
    if (!workDir.isEmpty() && !workDir.startsWith(u'/'))
        workDir.prepend(u'/');
    // Stored before the next line, since sandboxRoot reads credential_.
    credential_ = credential;
    workDir_ = sandboxRoot() + workDir;
    tokens_->adopt(credential);
    co_return;
}

QString BaiduPanBackend::absolutePath(const QString& path) const
{
    // A leading "/" marks a path as complete already. With work folder "/apps/x", "a.json" becomes
    // "/apps/x/a.json" and the empty path "/apps/x/".
    return path.startsWith(u'/') ? path : workDir_ + u'/' + path;
}

QString BaiduPanBackend::cacheKeyOf(const QString& absolute) const
{
    // The slash belongs to the prefix so that a sibling folder does not match: under "/apps/x",
    // "/apps/x/a/b.json" gives "a/b.json", but "/apps/xy/c" stays whole.
    const QString prefix = workDir_ + u'/';
    return absolute.startsWith(prefix) ? absolute.mid(prefix.size()) : absolute;
}

QCoro::Task<HttpResponse> BaiduPanBackend::send(QByteArray method, QString baseUrl, QString path,
                                                BaiduQuery query, QByteArray body, QString contentType)
{
    const QUrl url(baseUrl + path + u'?' + QString::fromLatin1(encodedBaiduQuery(query)));
    try {
        QCoro::Task<HttpResponse> sending = client_->send(HttpRequest{
            method, url.toString(QUrl::FullyEncoded), std::move(body), std::move(contentType), {}});
        co_return co_await std::move(sending);
    } catch (const HttpFailure& failure) {
        // The client's text may hold the whole address with its access token.
        throw baiduFailure(method, url, failure);
    }
}

// Runs at most twice: an auth error on the first attempt refreshes the token and loops, while any
// failure on the second is rethrown.
QCoro::Task<QString> BaiduPanBackend::get(QString path, BaiduQuery query)
{
    for (int attempt = 0;; ++attempt) {
        QCoro::Task<QString> asking = tokens_->accessToken();
        const QString token = co_await std::move(asking);
        // A fresh copy per attempt, or the repeat would carry the refused token beside the new
        // one.
        BaiduQuery authorised = query;
        authorised.append({u"access_token"_s, token});
        bool refused = false;
        try {
            QCoro::Task<HttpResponse> sending =
                send("GET", endpoints_.apiBaseUrl, path, std::move(authorised), {}, {});
            const HttpResponse reply = co_await std::move(sending);
            co_return QString::fromUtf8(reply.bytes);
        } catch (const HttpFailure& failure) {
            if (attempt > 0 || !isBaiduAuthError(failure))
                throw;
            // The refresh has to be awaited outside the handler, as co_await is not allowed in a
            // catch block.
            refused = true;
        }
        if (refused) {
            QCoro::Task<> refreshing = tokens_->refreshAfterRefusal(token);
            co_await std::move(refreshing);
        }
    }
}

QCoro::Task<QList<CloudFile>> BaiduPanBackend::listFiles(QString dir)
{
    // An empty `dir` resolves to the work folder with a trailing slash, which is cut off next; the
    // root "/" keeps its only character.
    QString folder = absolutePath(dir);
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QList<CloudFile> files;
    for (int start = 0;; start += kBaiduPageSize) {
        QCoro::Task<QString> asking =
            get(u"/rest/2.0/xpan/file"_s, {{u"method"_s, u"list"_s},
                                           {u"dir"_s, folder},
                                           {u"limit"_s, QString::number(kBaiduPageSize)},
                                           {u"start"_s, QString::number(start)}});
        const QString text = co_await std::move(asking);
        const Json reply = baiduJson(text.toUtf8());
        const qint64 code = baiduErrno(reply);
        if (code == kBaiduNoSuchFolder)
            co_return QList<CloudFile>{};
        if (code != 0)
            throw baiduReplyFailure(u"百度列表失败: "_s, reply);
        const std::vector<Json> entries = jsonMapList(jsonField(reply, "list"));
        for (const Json& entry : entries) {
            // A folder is no file of the listing.
            if (jsonInt(jsonField(entry, "isdir")) == 1)
                continue;
            const QString path = jsonString(jsonField(entry, "path"));
            // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path.
            const QString name = path.mid(path.lastIndexOf(u'/') + 1);
            if (const Json* fsId = jsonField(entry, "fs_id"))
                fsIds_.insert(cacheKeyOf(path), jsonText(*fsId));
            const qint64 serverTime = jsonInt(jsonField(entry, "server_mtime"));
            CloudFile file{name, std::nullopt, std::nullopt};
            // A missing or non-positive time leaves both mtime and etag absent, so the file is
            // listed without a version.
            if (serverTime >= 1) {
                file.mtime = QDateTime::fromSecsSinceEpoch(serverTime, Qt::UTC);
                file.etag = QString::number(serverTime);
            }
            files.append(std::move(file));
        }
        // Counts the entries as received, folders included; counting `files` would end the listing
        // early on a full page that holds a folder. With 2300 entries the pages are 1000, 1000 and
        // 300; with exactly 1000, a second, empty page ends the loop.
        if (std::ssize(entries) != kBaiduPageSize)
            co_return files;
    }
}

QCoro::Task<QString> BaiduPanBackend::lookupFsId(QString path)
{
    const QString absolute = absolutePath(path);
    const QString parent = absolute.left(absolute.lastIndexOf(u'/'));
    const QString prefix = workDir_ + u'/';
    // For "a/b.json" under "/apps/x" the parent is "/apps/x/a" and the folder "a". For "b.json"
    // the parent is the work folder itself, which lacks the prefix's slash, so the folder is empty
    // and listFiles lists the work folder.
    const QString folder = parent.startsWith(prefix) ? parent.mid(prefix.size()) : QString();
    QCoro::Task<QList<CloudFile>> listing = listFiles(folder);
    // The returned list is dropped; what counts is that listFiles has filled fsIds_.
    co_await std::move(listing);
    // Looked up by the path as given, so a file in the work folder is found by its relative form,
    // the one cacheKeyOf stores.
    const auto cached = fsIds_.constFind(path);
    if (cached == fsIds_.cend())
        throw HttpFailure(HttpFailure::Kind::BadResponse, u"百度下载失败：文件不存在 "_s + path);
    co_return *cached;
}

QCoro::Task<QByteArray> BaiduPanBackend::downloadBytes(QString path)
{
    QString fsId = fsIds_.value(path);
    if (fsId.isEmpty()) {
        QCoro::Task<QString> looking = lookupFsId(path);
        fsId = co_await std::move(looking);
    }
    QCoro::Task<QString> asking =
        get(u"/rest/2.0/xpan/multimedia"_s,
            {{u"method"_s, u"filemetas"_s}, {u"fsids"_s, u'[' + fsId + u']'}, {u"dlink"_s, u"1"_s}});
    const QString text = co_await std::move(asking);
    const Json reply = baiduJson(text.toUtf8());
    const std::vector<Json> metas = jsonMapList(jsonField(reply, "list"));
    if (baiduErrno(reply) != 0 || metas.empty())
        throw baiduReplyFailure(u"百度查询文件信息失败: "_s, reply);

    QUrl link(jsonString(jsonField(metas.front(), "dlink")));
    // Asked for again, because get may have replaced the token during the query above.
    QCoro::Task<QString> authorising = tokens_->accessToken();
    const QString token = co_await std::move(authorising);
    // The token goes only to the service's own download hosts, never to a host a reply names.
    if (endpoints_.isOwnDownloadLink(link)) {
        QString query = link.query(QUrl::FullyEncoded);
        if (!query.isEmpty())
            query += u'&';
        query += u"access_token="_s + QString::fromLatin1(QUrl::toPercentEncoding(token));
        // The link's own query is kept in encoded form and extended as text, so "sign=a%2Bb" stays
        // as it is and does not turn into "a+b".
        link.setQuery(query, QUrl::StrictMode);
    } else {
        UnifiedLog::warn(u"BaiduPan"_s, u"下载链接不在百度网盘的地址上，不附带授权"_s);
    }
    try {
        QCoro::Task<HttpResponse> fetching =
            client_->send(HttpRequest{"GET", link.toString(QUrl::FullyEncoded), {}, {}, {}});
        const HttpResponse response = co_await std::move(fetching);
        co_return response.bytes;
    } catch (const HttpFailure& failure) {
        throw baiduFailure("GET", link, failure);
    }
}

QCoro::Task<std::optional<QString>> BaiduPanBackend::uploadBytes(QByteArray bytes, QString path)
{
    QCoro::Task<QString> asking = tokens_->accessToken();
    const QString token = co_await std::move(asking);
    MultipartBody body = multipartFileBody(u"file"_s, bytes);
    QCoro::Task<HttpResponse> sending = send("POST", endpoints_.uploadBaseUrl, u"/rest/2.0/pcs/file"_s,
                                             {{u"method"_s, u"upload"_s},
                                              {u"access_token"_s, token},
                                              {u"path"_s, absolutePath(path)},
                                              {u"ondup"_s, u"overwrite"_s}},
                                             std::move(body.bytes), body.contentType);
    const HttpResponse response = co_await std::move(sending);
    const Json reply = baiduJson(response.bytes);
    // Success is judged by the presence of the new file's id, so an empty or unreadable reply also
    // counts as a failure.
    if (!jsonField(reply, "fs_id"))
        throw baiduReplyFailure(u"百度上传失败: "_s, reply);
    if (const Json* mtime = jsonField(reply, "mtime"))
        co_return QString::number(jsonInt(mtime));
    co_return std::nullopt;
}

QCoro::Task<Json> BaiduPanBackend::postForm(BaiduQuery query, QByteArray form)
{
    QCoro::Task<QString> asking = tokens_->accessToken();
    const QString token = co_await std::move(asking);
    // Index 1 places the token right after "method", so `query` must hold at least one entry:
    // "method=create&access_token=...&isdir=1".
    query.insert(1, {u"access_token"_s, token});
    QCoro::Task<HttpResponse> sending =
        send("POST", endpoints_.apiBaseUrl, u"/rest/2.0/xpan/file"_s, std::move(query), std::move(form),
             u"application/x-www-form-urlencoded"_s);
    const HttpResponse response = co_await std::move(sending);
    co_return baiduJson(response.bytes);
}

// Takes a complete path and sends it unchanged, without absolutePath. An existing folder counts as
// success, so repeated calls are fine.
QCoro::Task<> BaiduPanBackend::ensureDir(QString path)
{
    QCoro::Task<Json> posting = postForm({{u"method"_s, u"create"_s}, {u"isdir"_s, u"1"_s}},
                                         "path=" + QUrl::toPercentEncoding(path) + "&rtype=1");
    const Json reply = co_await std::move(posting);
    const qint64 code = baiduErrno(reply);
    if (code != 0 && code != kBaiduFolderExists)
        throw baiduReplyFailure(u"百度建目录失败: "_s, reply);
}

QCoro::Task<> BaiduPanBackend::deleteFile(QString path)
{
    // The service takes a list of paths, sent as JSON text inside one form field:
    // ["/apps/x/a.json"], then percent-encoded.
    const Json list = Json::array({absolutePath(path).toStdString()});
    QCoro::Task<Json> posting =
        postForm({{u"method"_s, u"filemanager"_s}, {u"opera"_s, u"delete"_s}, {u"async"_s, u"0"_s}},
                 "filelist=" + QUrl::toPercentEncoding(QString::fromStdString(list.dump())));
    const Json reply = co_await std::move(posting);
    // The field's presence is checked apart from its value, so an unreadable reply, which
    // baiduJson makes an empty object, is not taken for a deletion.
    if (!jsonField(reply, "errno") || baiduErrno(reply) != 0)
        throw baiduReplyFailure(u"百度删除失败: "_s, reply);
    // A file written there later gets a new id.
    fsIds_.remove(cacheKeyOf(absolutePath(path)));
}

QCoro::Task<bool> BaiduPanBackend::testConnection()
{
    try {
        // The order matters: the upload needs the folder, and the download finds the probe's id by
        // listing the folder after the upload. A probe left behind by a broken run is overwritten
        // by the next one.
        QCoro::Task<> creating = ensureDir(workDir_);
        co_await std::move(creating);
        const QString probe = u".sync_test"_s;
        QCoro::Task<std::optional<QString>> uploading = uploadBytes("ok", probe);
        co_await std::move(uploading);
        QCoro::Task<QByteArray> downloading = downloadBytes(probe);
        const QByteArray read = co_await std::move(downloading);
        QCoro::Task<> deleting = deleteFile(probe);
        co_await std::move(deleting);
        co_return read == "ok";
    } catch (const std::exception&) {
        logCaught(u"BaiduPan"_s, u"连接测试失败: "_s, {.level = LogLevel::Warn});
    }
    co_return false;
}

QCoro::Task<> BaiduPanBackend::dispose()
{
    // The keys are relative to the work folder and init leaves the cache alone, so ids from one
    // folder must be dropped here before an init with another.
    fsIds_.clear();
    co_return;
}

void registerBaiduPanBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, const Clock& clock,
                             BaiduCredentialChanged onCredentialChanged, BaiduPanEndpoints endpoints)
{
    // Created before `endpoints` is moved into the maker below, which would leave no server
    // address to read. The maker holds a share of the manager, but only a reference to `network`,
    // which must outlive it.
    auto tokens = std::make_shared<BaiduOAuthTokenManager>(network, clock, std::move(onCredentialChanged),
                                                           endpoints.tokenServerUrl);
    makers.setMaker(CloudTransportKind::BaiduPan, [&network, tokens, endpoints = std::move(endpoints)] {
        return std::make_unique<BaiduPanBackend>(network, tokens, endpoints);
    });
}
