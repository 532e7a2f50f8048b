#include "app/features/library/image_localizer.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/site_hosts.h"

#include <QCoroNetworkReply>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kTag = u"ImageLocalizer"_s;
constexpr int kWorkers = 3;
const QByteArray kDesktopUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                                     "(KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36";

// Unicode white space, as the Markdown of Chinese pages has it.
const QRegularExpression& remoteImagePattern()
{
    static const QRegularExpression pattern(
        u"!\\[[^\\]]*\\]\\(\\s*(https?://[^)\\s]+)(?:\\s+\"[^\"]*\")?\\s*\\)"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& localImagePattern()
{
    static const QRegularExpression pattern(u"!\\[[^\\]]*\\]\\(\\s*images/[^)]*\\)"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// "01", "09", "10", "100".
QString paddedNumber(int number)
{
    return u"%1"_s.arg(number, 2, 10, QChar(u'0'));
}

std::optional<QString> extensionOfType(const QString& contentType)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    if (type == u"image/jpeg"_s)
        return u"jpg"_s;
    if (type == u"image/png"_s)
        return u"png"_s;
    if (type == u"image/gif"_s)
        return u"gif"_s;
    if (type == u"image/webp"_s)
        return u"webp"_s;
    return std::nullopt;
}

std::runtime_error downloadError(const QString& reason)
{
    return std::runtime_error(reason.toStdString());
}

} // namespace

// One localize call: its matches, the queue its workers share, the numbers taken so far and the
// local path of each match that was downloaded. Touched on the UI thread only.
struct ImageLocalizer::Run {
    std::optional<ArticleFolder> folder;
    QStringList urls;
    std::deque<int> queue;
    QSet<int> taken;
    QHash<int, QString> localPaths;
};

ImageLocalizer::ImageLocalizer(QNetworkAccessManager& network, DataDirResolver dataDirResolver,
                               ImageDownloadLimits limits)
    : network_(network)
    , dataDirResolver_(std::move(dataDirResolver))
    , limits_(limits)
{}

QCoro::Task<LocalizedMarkdown> ImageLocalizer::localize(QString articleId, QString markdown,
                                                        QSet<QString> reservedNames)
{
    struct Match {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Match> matches;
    auto run = std::make_shared<Run>();
    for (auto it = remoteImagePattern().globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        matches.push_back({match.capturedStart(0), match.capturedEnd(0)});
        run->urls.append(match.captured(1));
    }
    if (matches.empty())
        co_return LocalizedMarkdown{markdown, 0};

    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    run->folder.emplace(dataDir, articleId);
    const ArticleFolder folder = *run->folder;
    QCoro::Task<> preparing = runInBackground([folder] { folder.prepareImages(); });
    co_await std::move(preparing);

    for (const QString& name : reservedNames) {
        bool numeric = false;
        const int number = name.section(u'.', 0, 0).toInt(&numeric);
        if (numeric)
            run->taken.insert(number);
    }
    for (int i = 0; i < static_cast<int>(matches.size()); ++i)
        run->queue.push_back(i);

    // Tasks start at once; each runs until the shared queue is empty.
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.push_back(worker(run));
    for (QCoro::Task<>& running : workers)
        co_await std::move(running);

    QString rebuilt;
    qsizetype copied = 0;
    for (int i = 0; i < static_cast<int>(matches.size()); ++i) {
        const auto local = run->localPaths.constFind(i);
        if (local == run->localPaths.cend())
            continue;
        rebuilt += QStringView(markdown).sliced(copied, matches[i].start - copied);
        rebuilt += u"![]("_s + *local + u')';
        copied = matches[i].end;
    }
    rebuilt += QStringView(markdown).sliced(copied);

    const int total = static_cast<int>(matches.size());
    const int ok = static_cast<int>(run->localPaths.size());
    UnifiedLog::behavior(u"images_localized"_s,
                         {.input = Json{{"articleId", articleId.toStdString()}},
                          .output = Json{{"total", total}, {"ok", ok}, {"fail", total - ok}}});
    co_return LocalizedMarkdown{rebuilt, ok == total ? 1 : 2};
}

QCoro::Task<> ImageLocalizer::worker(std::shared_ptr<Run> run)
{
    while (!run->queue.empty()) {
        const int index = run->queue.front();
        run->queue.pop_front();
        // Allocated before any waiting, so numbers follow document order and are never given twice;
        // a failed download keeps its number.
        int number = index + 1;
        while (run->taken.contains(number))
            ++number;
        run->taken.insert(number);
        const QString url = run->urls.at(index);
        try {
            QCoro::Task<QString> downloading = download(run, url, number);
            const QString fileName = co_await std::move(downloading);
            run->localPaths.insert(index, AppStoragePaths::kImagesFolderName + u'/' + fileName);
        } catch (const std::exception&) {
            logCaught(kTag,
                      u"download failed (%1/%2) "_s.arg(number).arg(run->urls.size()) +
                          ParseService::urlForLog(url) + u": "_s,
                      {.level = LogLevel::Warn});
        }
    }
}

QCoro::Task<QString> ImageLocalizer::download(std::shared_ptr<Run> run, QString url, int number)
{
    QCoro::Task<FetchedImage> fetching = fetch(network_, url, limits_);
    const FetchedImage image = co_await std::move(fetching);
    const QString fileName = paddedNumber(number) + u'.' + image.extension;
    const ArticleFolder folder = *run->folder;
    QCoro::Task<QString> writing = runInBackground(
        [folder, fileName, bytes = image.bytes] { return folder.writeImage(fileName, bytes); });
    co_return co_await std::move(writing);
}

QCoro::Task<ImageLocalizer::FetchedImage> ImageLocalizer::fetch(QNetworkAccessManager& network, QString url,
                                                                ImageDownloadLimits limits)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        throw downloadError(u"invalid URL"_s);
    QNetworkRequest request(parsed);
    for (const auto& [name, value] : headersFor(url))
        request.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Aborting finishes the reply and resumes this coroutine: never from inside a signal of the
    // timer or of the reply, whose owner may be gone once it has run.
    QPointer<QNetworkReply> target(reply.get());
    auto abort = [target] {
        if (target)
            QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    bool timedOut = false;
    bool tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&timedOut, abort] {
        timedOut = true;
        abort();
    });
    const qint64 maxBytes = limits.maxBytes;
    auto checkSize = [&tooLarge, abort, maxBytes](qint64 size) {
        if (size > maxBytes && !tooLarge) {
            tooLarge = true;
            abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &deadline, [checkSize, target] {
        const QVariant length = target ? target->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &deadline,
                     [checkSize](qint64 received, qint64) { checkSize(received); });
    deadline.start(limits.timeout);

    co_await reply.get();
    deadline.stop();

    if (timedOut)
        throw downloadError(u"timed out after %1 ms"_s.arg(limits.timeout.count()));
    if (tooLarge)
        throw downloadError(u"larger than %1 bytes"_s.arg(maxBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw downloadError(reply->errorString());
    if (status.toInt() != 200)
        throw downloadError(u"HTTP %1"_s.arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        throw downloadError(reply->errorString());
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        throw downloadError(u"empty body"_s);

    const QVariant type = reply->header(QNetworkRequest::ContentTypeHeader);
    const std::optional<QString> contentType =
        type.isValid() ? std::optional<QString>(type.toString()) : std::nullopt;
    co_return FetchedImage{.bytes = bytes, .extension = extensionOf(contentType, url)};
}

HttpHeaders ImageLocalizer::headersFor(const QString& url)
{
    HttpHeaders headers{{"User-Agent", kDesktopUserAgent}};
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return headers;
    const QString host = parsed.host().toLower();
    const QString cdn = site_hosts::kWeiboImageCdnDomain.toString();
    if (host == cdn || host.endsWith(u'.' + cdn))
        headers.append({"Referer", site_hosts::kWeiboReferer.toLatin1()});
    return headers;
}

QString ImageLocalizer::extensionOf(const std::optional<QString>& contentType, const QString& url)
{
    if (contentType) {
        if (std::optional<QString> extension = extensionOfType(*contentType))
            return *extension;
    }
    const QUrl parsed(url);
    if (parsed.isValid()) {
        const QString path = parsed.path().toLower();
        if (path.endsWith(u".jpg"_s) || path.endsWith(u".jpeg"_s))
            return u"jpg"_s;
        if (path.endsWith(u".png"_s))
            return u"png"_s;
        if (path.endsWith(u".gif"_s))
            return u"gif"_s;
        if (path.endsWith(u".webp"_s))
            return u"webp"_s;
    }
    return u"jpg"_s;
}

bool ImageLocalizer::hasRemoteImages(const QString& markdown)
{
    return remoteImagePattern().match(markdown).hasMatch();
}

bool ImageLocalizer::hasLocalImages(const QString& markdown)
{
    return localImagePattern().match(markdown).hasMatch();
}
