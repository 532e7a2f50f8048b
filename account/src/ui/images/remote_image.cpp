/*
 * Fetches an image from a web address and paints it in a fixed-size rounded tile. A tile with a
 * loadable address starts fetch() in its constructor; that awaits RemoteImageLoader::load(), which
 * downloads under a size limit and a timeout and decodes in the background. The result is an
 * optional image, so a failed download and undecodable bytes end alike: state_ becomes Failed,
 * image_ stays null and paintEvent() goes on calling the placeholder.
 */
#include "account/src/ui/images/remote_image.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kRemoteImageTag = u"RemoteImage"_s;

// The address as a log record holds it: host and path only.
QString remoteImageLogAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

bool RemoteImageLoader::isLoadable(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (!trimmed.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !trimmed.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return false;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

QCoro::Task<std::optional<QImage>> RemoteImageLoader::load(QNetworkAccessManager& network, QString url)
{
    if (!isLoadable(url))
        co_return std::nullopt;
    const QUrl address(url.trimmed());
    QNetworkRequest request(address);
    request.setTransferTimeout(int(kTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply goes as soon as its bytes are read; a network manager that went first took it along.
    QPointer<QNetworkReply> reply(network.get(request));
    const auto release = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    bool tooLarge = false;
    QNetworkReply* raw = reply.data();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, &tooLarge](qint64 received, qint64 total) {
                         // total is the announced length, or -1 when it is unknown, so the larger
                         // of the two stops a download as early as possible: an announced
                         // 6,000,000 bytes exceeds the limit of 5,242,880 at the first report,
                         // while exactly 5,242,880 passes. The flag is set before abort(), which
                         // itself finishes the reply.
                         if (!tooLarge && std::max(received, total) > kMaxBytes) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    co_await raw;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || status != 200 || raw->error() != QNetworkReply::NoError) {
        UnifiedLog::warn(kRemoteImageTag, u"image fetch failed: url=%1, HTTP %2, %3"_s.arg(
                                              remoteImageLogAddress(address), QString::number(status),
                                              tooLarge ? u"too large"_s : raw->errorString()));
        co_return std::nullopt;
    }
    QByteArray bytes = raw->readAll();
    // Released here and not at the coroutine's end, so the reply needn't live through the
    // decoding; the cleared pointer leaves the guard nothing to delete.
    raw->deleteLater();
    reply.clear();
    QCoro::Task<QImage> decoding =
        runInBackground([bytes = std::move(bytes)] { return QImage::fromData(bytes); });
    QImage image = co_await std::move(decoding);
    if (image.isNull()) {
        UnifiedLog::warn(kRemoteImageTag, u"image undecodable: url="_s + remoteImageLogAddress(address));
        co_return std::nullopt;
    }
    co_return image;
}

RemoteImage::RemoteImage(QNetworkAccessManager& network, const QString& url, QSize size, qreal radius,
                         RemoteImagePlaceholder placeholder, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , placeholder_(std::move(placeholder))
{
    setFixedSize(size);
    // settled() is not emitted on this path, as nobody can be connected yet; a caller learns of
    // the failure from state().
    if (!RemoteImageLoader::isLoadable(url)) {
        state_ = State::Failed;
        return;
    }
    startDetached(fetch(network, url), kRemoteImageTag);
}

QCoro::Task<> RemoteImage::fetch(QNetworkAccessManager& network, QString url)
{
    QCoro::Task<std::optional<QImage>> loading = RemoteImageLoader::load(network, std::move(url));
    const std::optional<QImage> image = co_await boundTo(this, std::move(loading));
    if (image)
        image_ = *image;
    state_ = image ? State::Shown : State::Failed;
    update();
    Q_EMIT settled();
}

void RemoteImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (image_.isNull()) {
        if (placeholder_)
            placeholder_(painter, box, state_ == State::Loading);
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    painter.setClipPath(clip);
    const QImage filled =
        image_.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle out of the scaled image, in device pixels. For a 40 × 40 tile at ratio 2, a
    // 200 × 100 image is scaled to 160 × 80, and the source is the 80 × 80 square starting at x =
    // 40.
    const QRectF source((filled.width() - width() * devicePixelRatioF()) / 2,
                        (filled.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
                        height() * devicePixelRatioF());
    painter.drawImage(box, filled, source);
}
