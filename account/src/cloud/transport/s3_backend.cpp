/*
 * Stores files as objects of an S3 bucket over signed HTTP requests. init must run first: it
 * derives the base address, the signed host and the bucket path from the credential, and all
 * requests build on these. Relative paths become keys under the work folder, then request paths,
 * and sendSigned signs, paces and sends each request and translates its failures. Uploads are
 * confirmed by MD5 or by reading back. Listings are fetched page by page and accepted only when
 * the reply is a real listing document.
 */
#include "account/src/cloud/transport/s3_backend.h"

#include "account/src/cloud/transport/foreign_reply.h"
#include "account/src/cloud/transport/sigv4_signer.h"
#include "account/src/cloud/transport/transport_failure.h"
#include "account/src/cloud/transport/webdav_multistatus.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/user_facing_error.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// At most this many listing requests per folder; a service that never stops reporting more pages
// gets what was read so far.
constexpr int kMaxS3ListRequests = 100;

// The endpoint as an absolute address, https when it names no scheme.
QUrl parseS3Endpoint(const QString& endpoint, bool stripTrailingSlashes)
{
    QString text = endpoint.trimmed();
    if (!text.startsWith(u"http://"_s) && !text.startsWith(u"https://"_s) &&
        !(!stripTrailingSlashes && text.startsWith(u"http"_s)))
        text.prepend(u"https://"_s);
    if (stripTrailingSlashes) {
        while (text.endsWith(u'/'))
            text.chop(1);
    }
    // Strict mode makes a malformed address invalid instead of repairing it; both callers test
    // isValid.
    return QUrl(text, QUrl::StrictMode);
}

// &amp; &lt; &gt; &quot; &apos; and numeric references, as XML writes them into text.
QString decodeXmlEntities(const QString& text)
{
    // One pass over the original text, so nothing is decoded twice: "&amp;lt;" becomes "&lt;" and
    // not "<".
    static const QRegularExpression entity(u"&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);"_s);
    QString decoded;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : entity.globalMatch(text)) {
        decoded += text.mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code =
                name.startsWith(u"#x"_s) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero, a number above 0x10FFFF or one too large for uint is no character, so the
            // reference stays in the text as written. "&#65;" gives "A".
            decoded += ok && code > 0 && code <= 0x10FFFF
                           ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                           : match.captured(0);
        } else {
            static const QHash<QString, QString> named{{u"amp"_s, u"&"_s},
                                                       {u"lt"_s, u"<"_s},
                                                       {u"gt"_s, u">"_s},
                                                       {u"quot"_s, u"\""_s},
                                                       {u"apos"_s, u"'"_s}};
            decoded += named.value(name);
        }
        from = match.capturedEnd();
    }
    decoded += text.mid(from);
    return decoded;
}

QString firstXmlGroup(const QString& xml, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(xml);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether a listing reply is the service's ListObjectsV2 document: anything else (a sign-in page, a
// proxy's answer) is never read as a folder without files.
bool isS3ListDocument(const QByteArray& body)
{
    // The first element decides. Text that is not XML puts the reader into its error state, which
    // also ends the loop, and gives false. The name is compared without its namespace.
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == u"ListBucketResult"_s;
    }
    return false;
}

// "/a/b/" becomes "a/b"; slashes inside the path stay. Keys are joined with "/" later, so an outer
// slash left here would produce an empty segment.
QString withoutOuterSlashes(QString path)
{
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

CloudConfig CloudConfig::fromCredentialFields(const Json& fields)
{
    CloudConfig config;
    config.endpoint = jsonString(jsonField(fields, "endpoint"));
    config.accessKey = jsonString(jsonField(fields, "accessKey"));
    config.secretKey = jsonString(jsonField(fields, "secretKey"));
    config.bucket = jsonString(jsonField(fields, "bucket"));
    const Json* region = jsonField(fields, "region");
    // A missing or null region falls back to the default, because the signature always needs one.
    config.region = region == nullptr || region->is_null() ? u"us-east-1"_s : jsonString(region);
    const Json* pathStyle = jsonField(fields, "pathStyle");
    // An explicit boolean or text wins, and text other than "true" in whatever case means false. A
    // missing, null or otherwise typed value leaves the choice to the look of the endpoint.
    if (pathStyle != nullptr && pathStyle->is_boolean())
        config.pathStyle = pathStyle->get<bool>();
    else if (pathStyle != nullptr && pathStyle->is_string())
        config.pathStyle = jsonString(pathStyle).compare(u"true"_s, Qt::CaseInsensitive) == 0;
    else
        config.pathStyle = S3Backend::detectPathStyle(config.endpoint);
    return config;
}

S3ListPage parseS3ListPage(const QString& xml, const QString& prefix)
{
    static const QRegularExpression truncatedPattern(u"<IsTruncated>(\\w+)</IsTruncated>"_s);
    // The lazy match stops at the first closing tag; a greedy one would take all entries as a
    // single one. The dot has to cross line breaks because an entry may be spread over several
    // lines.
    static const QRegularExpression contentsPattern(u"<Contents>(.*?)</Contents>"_s,
                                                    QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keyPattern(u"<Key>([^<]+)</Key>"_s);
    static const QRegularExpression etagPattern(u"<ETag>([^<]+)</ETag>"_s);
    static const QRegularExpression modifiedPattern(u"<LastModified>([^<]+)</LastModified>"_s);

    S3ListPage page;
    page.truncated = firstXmlGroup(xml, truncatedPattern) == u"true"_s;
    for (const QRegularExpressionMatch& entry : contentsPattern.globalMatch(xml)) {
        const QString inner = entry.captured(1);
        const QString rawKey = firstXmlGroup(inner, keyPattern);
        if (rawKey.isEmpty())
            continue;
        const QString key = decodeXmlEntities(rawKey);
        // Recorded before the filters below, so a page holding only deeper keys still tells
        // listFiles where to continue.
        page.lastKey = key;
        // Only files directly in the folder: no folder markers, nothing deeper, no sibling
        // folder that merely shares the prefix's text.
        if (!key.startsWith(prefix))
            continue;
        // With the prefix "w/", "w/a.txt" gives "a.txt", the marker "w/" gives an empty name, and
        // "w/x/b.txt" gives "x/b.txt", which its slash rules out.
        const QString name = key.mid(prefix.size());
        if (name.isEmpty() || name.contains(u'/'))
            continue;
        CloudFile file{name, std::nullopt, std::nullopt};
        const QString etag = firstXmlGroup(inner, etagPattern);
        if (!etag.isEmpty())
            file.etag = normalizedEtag(decodeXmlEntities(etag)).value_or(QString());
        // A missing or unreadable date yields an invalid QDateTime, and the file is then listed
        // without a time.
        const QDateTime modified =
            QDateTime::fromString(firstXmlGroup(inner, modifiedPattern), Qt::ISODateWithMs);
        if (modified.isValid())
            file.mtime = modified;
        page.files.append(std::move(file));
    }
    return page;
}

QStringList parseS3CommonPrefixes(const QString& xml, const QString& prefix)
{
    // Requiring the enclosing element skips the Prefix with which the listing repeats the
    // request's own prefix. For the prefix "w/", an entry "w/a/" gives the name "a".
    static const QRegularExpression commonPattern(u"<CommonPrefixes>\\s*<Prefix>([^<]+)</Prefix>"_s);
    QStringList names;
    for (const QRegularExpressionMatch& entry : commonPattern.globalMatch(xml)) {
        const QString key = decodeXmlEntities(entry.captured(1));
        if (!key.startsWith(prefix) || !key.endsWith(u'/'))
            continue;
        const QString name = key.mid(prefix.size()).chopped(1);
        if (!name.isEmpty() && !name.contains(u'/'))
            names.append(name);
    }
    return names;
}

// Without shared pauses the backend gets a set of its own, so pauses_ is never null when
// sendSigned uses it.
S3Backend::S3Backend(QNetworkAccessManager& network, Clock& clock, std::shared_ptr<StoragePauses> pauses)
    : network_(network)
    , clock_(clock)
    , pauses_(pauses ? std::move(pauses) : std::make_shared<StoragePauses>())
{}

bool S3Backend::detectPathStyle(const QString& endpoint)
{
    if (endpoint.isEmpty())
        return false;
    const QUrl url = parseS3Endpoint(endpoint, false);
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    static const QRegularExpression ipv4(u"^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"_s);
    // A bucket name cannot be put in front of an IP address as a subdomain, so such hosts carry it
    // in the path. QUrl returns an IPv6 host without brackets, which is why a colon identifies
    // one. The IPv4 pattern checks the shape only, not that each part is at most 255.
    return ipv4.match(host).hasMatch() || host == u"localhost"_s || host.contains(u':') ||
           host.contains(u"minio"_s) || host.contains(u"r2.cloudflarestorage.com"_s);
}

QCoro::Task<> S3Backend::init(CloudCredential credential, QString workDir)
{
    const CloudConfig config = CloudConfig::fromCredentialFields(credential.fields());
    const QUrl endpoint = parseS3Endpoint(addressWithoutUserInfo(config.endpoint), true);
    // Checked before any member is assigned, so a refused address leaves the backend as it was.
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        throw UserFacingError(u"服务地址无效，请填写以 https:// 开头的地址"_s);
    config_ = config;
    workDir_ = withoutOuterSlashes(workDir);

    const QString scheme = endpoint.scheme().isEmpty() ? u"https"_s : endpoint.scheme().toLower();
    const int defaultPort = scheme == u"http"_s ? 80 : 443;
    const int port = endpoint.port(defaultPort);
    // The default port is dropped, as in the Host header of a request: https with 443 signs "h",
    // with 9000 it signs "h:9000".
    const QString portPart = port == defaultPort ? QString() : u":"_s + QString::number(port);
    QString host = endpoint.host(QUrl::FullyEncoded).toLower();
    // QUrl strips the brackets of an IPv6 address; without them the port could not be told from
    // the address.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // Bucket "b" on "s3.example.com" becomes "b.s3.example.com". An endpoint that already starts
    // with the bucket is kept, so the name is not put in twice.
    if (!config.pathStyle && !host.startsWith(config.bucket + u'.'))
        host = config.bucket + u'.' + host;
    baseUrl_ = scheme + u"://"_s + host + portPart;
    // Must equal the Host header that goes out, or the service computes another signature and
    // refuses the request.
    signedHost_ = host + portPart;
    // Path style gives "/b"; otherwise the host already names the bucket and this stays empty.
    bucketPath_ = config.pathStyle ? u"/"_s + config.bucket : QString();

    // The full address of each request is given, already encoded exactly as signed.
    HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    // Replies are read as bytes; a listing of ten thousand files decoded as text stalled the window.
    options.decodeBody = false;
    // A redirect to another host (a network's sign-in page) is reported, not followed.
    options.redirectPolicy = QNetworkRequest::SameOriginRedirectPolicy;
    client_ = std::make_shared<HttpClient>(network_, std::move(options));
    co_return;
}

QCoro::Task<> S3Backend::dispose()
{
    // Later requests fail in client() until init builds a new one.
    client_.reset();
    co_return;
}

QString S3Backend::keyOf(const QString& relativePath) const
{
    // Work folder "w" and "a.txt" give "w/a.txt". With no work folder the path itself is the key,
    // without a leading slash.
    return workDir_.isEmpty() ? relativePath : workDir_ + u'/' + relativePath;
}

QString S3Backend::fullPath(const QString& key) const
{
    // The key "w/a.txt" becomes "/b/w/a.txt" in path style and "/w/a.txt" otherwise. Encoding is
    // left to sendSigned, so the result must not be encoded beforehand.
    return bucketPath_ + u'/' + key;
}

QString S3Backend::requestPathOf(const QString& relativePath) const
{
    return fullPath(keyOf(relativePath));
}

std::shared_ptr<HttpClient> S3Backend::client() const
{
    // Covers calls made before init as well as after dispose.
    if (!client_)
        throw UserFacingError(u"S3 存储尚未连接，请稍后再试"_s);
    return client_;
}

QCoro::Task<HttpResponse> S3Backend::sendSigned(QByteArray method, QString path,
                                                QList<std::pair<QString, QString>> query, QByteArray body,
                                                HttpHeaders* replyHeaders)
{
    // Held by the request, so a dispose while it is under way frees the client only after it.
    const std::shared_ptr<HttpClient> http = client();
    SigV4Request signing;
    signing.method = method;
    // The encoded path and query are used for the signature and again for the address below.
    // Encoding them a second time in another way would break the signature.
    signing.canonicalPath = sigV4CanonicalPath(path);
    signing.canonicalQuery = sigV4CanonicalQuery(query);
    signing.payloadHash = sha256Hex(body);
    // The clock is read once, so the date header and the signature's scope cannot fall on
    // different seconds or days.
    const SigV4Scope scope{config_.accessKey, config_.secretKey, config_.region, u"s3"_s, clock_.now()};
    signing.headers = {{"host", signedHost_.toUtf8()},
                       {"x-amz-content-sha256", signing.payloadHash},
                       {"x-amz-date", scope.amzDate().toUtf8()}};

    HttpRequest request;
    request.method = method;
    request.path = baseUrl_ + signing.canonicalPath;
    if (!signing.canonicalQuery.isEmpty())
        request.path += u'?' + signing.canonicalQuery;
    request.body = std::move(body);
    if (method == "PUT")
        request.contentType = u"application/octet-stream"_s;
    // The host is signed but not set here, since Qt's network access derives that header from the
    // address.
    request.headers = {{"x-amz-content-sha256", signing.payloadHash},
                       {"X-Amz-Date", scope.amzDate().toUtf8()},
                       {"Authorization", sigV4Authorization(signing, scope)}};

    const QUrl url = http->urlFor(request.path);
    // Pauses are kept under the base address, so backends sharing both that address and the pauses
    // object wait for each other's limits.
    QCoro::Task<> waiting = pauses_->awaitTurn(baseUrl_, clock_);
    co_await std::move(waiting);
    std::optional<HttpResponse> response;
    try {
        QCoro::Task<HttpResponse> sending = http->send(std::move(request), replyHeaders);
        response = co_await std::move(sending);
    } catch (const HttpFailure& failure) {
        if (const std::optional<HttpResponse>& reply = failure.response()) {
            // Noted before the throws below, so a pause the reply asks for is kept whichever error
            // the caller ends up with.
            pauses_->noteReply(baseUrl_, *reply, clock_.now());
            rejectRedirect(url, *reply);
            // The service's own errors are XML documents.
            if (isWebPage(*reply))
                throw foreignReplyOf(*reply);
        }
        // Reached without a reply, as on a broken connection, and for replies that are neither a
        // redirect nor a web page.
        throw transportFailure(method, url, failure);
    }
    // Objects are stored as octet streams; the service never answers with a page.
    if (response->contentType.contains(u"html"_s, Qt::CaseInsensitive))
        throw ForeignReplyError(ForeignReplyError::Kind::WebPage);
    co_return std::move(*response);
}

// Expects a full request path from requestPathOf, not one relative to the work folder.
QCoro::Task<QByteArray> S3Backend::getObject(QString path)
{
    QByteArray method = "GET";
    QList<std::pair<QString, QString>> query;
    QByteArray body;
    const HttpResponse response =
        co_await sendSigned(std::move(method), std::move(path), std::move(query), std::move(body));
    co_return response.bytes;
}

QCoro::Task<std::optional<QString>> S3Backend::putObject(QByteArray bytes, QString path)
{
    QByteArray method = "PUT";
    QList<std::pair<QString, QString>> query;
    HttpHeaders replyHeaders;
    HttpHeaders* headersOut = &replyHeaders;
    // The copy shares its data with the original, which is still needed below for the MD5 and the
    // comparison.
    QByteArray body = bytes;
    QString putPath = path;
    co_await sendSigned(std::move(method), std::move(putPath), std::move(query), std::move(body), headersOut);
    std::optional<QString> etag = etagHeaderOf(replyHeaders);
    // The ETag of a single-part write is the MD5 of its bytes. Any other (a service that tags
    // otherwise, or a reply that is not the storage's at all): the object is read back.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (etag && etag->compare(md5, Qt::CaseInsensitive) == 0)
        co_return etag;
    const QByteArray stored = co_await getObject(std::move(path));
    // Fails even when the service returned an ETag: the stored bytes decide, not the tag.
    if (stored != bytes)
        throw StoredBytesMismatch(u"S3 上传校验失败: 读回的对象与上传的不同"_s, std::nullopt);
    // After a successful read-back the tag is passed on as the service gave it, possibly absent.
    co_return etag;
}

QCoro::Task<> S3Backend::deleteObject(QString path)
{
    QByteArray method = "DELETE";
    QList<std::pair<QString, QString>> query;
    QByteArray body;
    co_await sendSigned(std::move(method), std::move(path), std::move(query), std::move(body));
}

QCoro::Task<> S3Backend::deleteFile(QString path)
{
    // S3 answers the deletion of a missing key with success, which fulfils the rule that an absent
    // file counts as removed.
    return deleteObject(requestPathOf(path));
}

QCoro::Task<QByteArray> S3Backend::downloadBytes(QString path)
{
    return getObject(requestPathOf(path));
}

QCoro::Task<std::optional<CloudFile>> S3Backend::fileInfo(QString path)
{
    HttpHeaders replyHeaders;
    HttpHeaders* headersOut = &replyHeaders;
    try {
        // HEAD returns the headers without the content, so asking about a large object costs no
        // download.
        QByteArray method = "HEAD";
        QCoro::Task<HttpResponse> sending =
            sendSigned(std::move(method), requestPathOf(path), {}, QByteArray(), headersOut);
        co_await std::move(sending);
    } catch (const HttpFailure& failure) {
        // Only 404 means that the file is absent. Others, a 403 for example, are passed on, since
        // they do not prove it is missing.
        if (failure.response() && failure.response()->status == 404)
            co_return std::nullopt;
        throw;
    }
    // "a/b.txt" gives "b.txt"; without a slash the index is -1 and the whole path is the name.
    CloudFile file{.name = path.mid(path.lastIndexOf(u'/') + 1),
                   .mtime = std::nullopt,
                   .etag = etagHeaderOf(replyHeaders)};
    for (const auto& [header, value] : replyHeaders) {
        if (header.compare("last-modified", Qt::CaseInsensitive) == 0)
            file.mtime = readHttpDate(QString::fromUtf8(value));
    }
    co_return file;
}

QCoro::Task<std::optional<QString>> S3Backend::uploadBytes(QByteArray bytes, QString path)
{
    return putObject(std::move(bytes), requestPathOf(path));
}

QCoro::Task<QList<CloudFile>> S3Backend::listFiles(QString dir)
{
    const QString folder = withoutOuterSlashes(dir);
    const QString folderKey = folder.isEmpty() ? workDir_ : keyOf(folder);
    // The closing slash keeps the folder "w" from also matching keys of "w2/". An empty prefix
    // lists the whole bucket.
    const QString prefix = folderKey.isEmpty() ? QString() : folderKey + u'/';
    // A listing addresses the bucket itself and names the folder in the query, so no key is part
    // of this path.
    const QString listPath = bucketPath_.isEmpty() ? u"/"_s : bucketPath_;

    QList<CloudFile> files;
    std::optional<QString> startAfter;
    for (int request = 0; request < kMaxS3ListRequests; ++request) {
        // No delimiter is sent, so keys of deeper folders come back too and use up room in the
        // pages; parseS3ListPage drops them.
        QList<std::pair<QString, QString>> query{{u"list-type"_s, u"2"_s}, {u"prefix"_s, prefix}};
        if (startAfter)
            query.append({u"start-after"_s, *startAfter});
        QByteArray method = "GET";
        QString path = listPath;
        QByteArray body;
        const HttpResponse response =
            co_await sendSigned(std::move(method), std::move(path), std::move(query), std::move(body));
        // Tested on each page, so a foreign reply halfway fails the listing instead of passing the
        // files read so far off as complete.
        if (!isS3ListDocument(response.bytes))
            throw foreignReplyOf(response);
        const S3ListPage page = parseS3ListPage(QString::fromUtf8(response.bytes), prefix);
        files.append(page.files);
        // A page that names no key cannot move the listing on.
        if (!page.truncated || !page.lastKey)
            break;
        // Keys arrive in sorted order, so naming the last one resumes right behind it without
        // repeats.
        startAfter = page.lastKey;
    }
    co_return files;
}

QCoro::Task<std::optional<QStringList>> S3Backend::listFolderNames(QString dir)
{
    const QString folder = withoutOuterSlashes(dir);
    const QString folderKey = folder.isEmpty() ? workDir_ : keyOf(folder);
    const QString prefix = folderKey.isEmpty() ? QString() : folderKey + u'/';
    const QString listPath = bucketPath_.isEmpty() ? u"/"_s : bucketPath_;

    QStringList names;
    // Pages continue by token here and not by last key, because with a delimiter a page may hold
    // only common prefixes and no key at all.
    std::optional<QString> token;
    for (int request = 0; request < kMaxS3ListRequests; ++request) {
        // The delimiter makes the service fold all keys below a sub-folder into one entry, so the
        // files inside it are not listed one by one.
        QList<std::pair<QString, QString>> query{
            {u"delimiter"_s, u"/"_s}, {u"list-type"_s, u"2"_s}, {u"prefix"_s, prefix}};
        if (token)
            query.append({u"continuation-token"_s, *token});
        QByteArray method = "GET";
        QString path = listPath;
        QByteArray body;
        const HttpResponse response =
            co_await sendSigned(std::move(method), std::move(path), std::move(query), std::move(body));
        if (!isS3ListDocument(response.bytes))
            throw foreignReplyOf(response);
        const QString xml = QString::fromUtf8(response.bytes);
        names.append(parseS3CommonPrefixes(xml, prefix));
        static const QRegularExpression tokenPattern(
            u"<NextContinuationToken>([^<]+)</NextContinuationToken>"_s);
        const QString next = decodeXmlEntities(firstXmlGroup(xml, tokenPattern));
        // Both are required to go on: without a token the next request would start over, and a
        // page not marked as truncated is the last.
        if (next.isEmpty() || !parseS3ListPage(xml, prefix).truncated)
            break;
        token = next;
    }
    co_return names;
}

QCoro::Task<bool> S3Backend::testConnection()
{
    const QByteArray probe = QByteArrayLiteral("tovani_sync_connection_test");
    const QString path = requestPathOf(u".sync_test"_s);
    try {
        // putObject consumes its arguments, so it gets copies; probe and path are needed again for
        // the comparison and the later steps.
        QByteArray written = probe;
        QString putPath = path;
        co_await putObject(std::move(written), std::move(putPath));
        QString getPath = path;
        const QByteArray readBack = co_await getObject(std::move(getPath));
        // Other bytes than were written: the object is left for a look at what the service did.
        if (readBack != probe)
            co_return false;
        QString deletePath = path;
        co_await deleteObject(std::move(deletePath));
        // True only after the deletion worked as well, so credentials that may write but not
        // delete fail the test.
        co_return true;
    } catch (const std::exception&) {
        logCaught(u"S3"_s, u"连接测试失败: "_s, {.level = LogLevel::Warn});
    }
    co_return false;
}

void registerS3Backend(CloudBackendMakers& makers, QNetworkAccessManager& network, Clock& clock)
{
    // The maker keeps references to the network manager and the clock, so both must outlive the
    // makers and the backends they build. The pauses are captured as a shared pointer, so each new
    // backend respects the limits earlier ones ran into.
    makers.setMaker(CloudTransportKind::S3, [&network, &clock, pauses = makers.pauses()] {
        return std::make_unique<S3Backend>(network, clock, pauses);
    });
}
