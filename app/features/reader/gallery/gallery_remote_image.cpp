/*
 * Downloads one remote image and stores it as a local file. The fetch coroutine yields the body
 * and content type. The materialize coroutine awaits it, derives a path from the URL and writes
 * the bytes through a background task. Expected failures are logged and come back as an empty
 * optional. Both hold the network manager by reference across their suspensions, so it must
 * outlive them.
 */
#include "app/features/reader/gallery/gallery_remote_image.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/image_localizer.h"
#include "app/features/reader/page/reader_files.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kGalleryTag = u"Reader"_s;
constexpr qint64 kMaxRemoteImageBytes = 30 * 1024 * 1024;

} // namespace

QCoro::Task<std::optional<RemoteImageBytes>> fetchRemoteImage(QNetworkAccessManager& network, QString url,
                                                              std::chrono::milliseconds timeout)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        UnifiedLog::warn(kGalleryTag, u"viewer image fetch: invalid URL"_s);
        co_return std::nullopt;
    }
    QNetworkRequest request(parsed);
    for (const auto& [name, value] : ImageLocalizer::headersFor(url))
        request.setRawHeader(name, value);
    // The coroutine may resume inside the reply's own finished signal, where a direct delete would
    // destroy the sender, hence deleteLater on every exit.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Aborting resumes this coroutine: never from inside a signal of the timer or of the reply.
    QPointer<QNetworkReply> target(reply.get());
    auto abort = [target] {
        if (target)
            QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, abort);
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &deadline,
                     [&tooLarge, abort](qint64 received, qint64 total) {
                         // The total is -1 while the length is unknown, so the received count
                         // enforces the limit then. An announced total of 31457281 bytes aborts at
                         // the first progress signal; exactly 31457280 passes.
                         if (!tooLarge && std::max(received, total) > kMaxRemoteImageBytes) {
                             tooLarge = true;
                             abort();
                         }
                     });
    // Limits the whole transfer: progress does not restart the timer.
    deadline.start(timeout);
    co_await reply.get();
    deadline.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The queued abort can arrive after the reply has finished with 200, so tooLarge is tested on
    // its own. Without an HTTP response the status is 0.
    if (tooLarge || status != 200 || reply->error() != QNetworkReply::NoError) {
        UnifiedLog::warn(kGalleryTag, u"viewer image fetch failed: HTTP %1, %2"_s.arg(status).arg(
                                          tooLarge ? u"too large"_s : reply->errorString()));
        co_return std::nullopt;
    }
    RemoteImageBytes image;
    image.bytes = reply->readAll();
    if (image.bytes.isEmpty()) {
        UnifiedLog::warn(kGalleryTag, u"viewer image fetch failed: empty body"_s);
        co_return std::nullopt;
    }
    const QVariant type = reply->header(QNetworkRequest::ContentTypeHeader);
    if (type.isValid())
        image.contentType = type.toString();
    co_return image;
}

QCoro::Task<std::optional<QString>> materializeRemoteImage(QNetworkAccessManager& network, QString url,
                                                           QString tempDir, std::chrono::milliseconds timeout)
{
    QCoro::Task<std::optional<RemoteImageBytes>> fetching = fetchRemoteImage(network, url, timeout);
    std::optional<RemoteImageBytes> image = co_await std::move(fetching);
    if (!image)
        co_return std::nullopt;
    // The same URL hashes to the same base name, so repeated fetches do not pile up differently
    // named copies unless the extension changes.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString folder = QDir(tempDir).filePath(u"reader_images"_s);
    const QString path =
        QDir(folder).filePath(hash + u'.' + ImageLocalizer::extensionOf(image->contentType, url));
    QByteArray bytes = std::move(image->bytes);
    // Captures are copies, so the task does not depend on this coroutine's locals.
    QCoro::Task<> writing = runInBackground([folder, path, bytes] {
        if (!QDir().mkpath(folder))
            throw ReaderFileWriteError("cannot create the viewer's image folder");
        writeReaderFile(path, bytes);
    });
    try {
        co_await std::move(writing);
    } catch (const std::exception&) {
        logCaught(kGalleryTag, u"viewer image write failed: "_s, {.level = LogLevel::Warn});
        co_return std::nullopt;
    }
    co_return path;
}
