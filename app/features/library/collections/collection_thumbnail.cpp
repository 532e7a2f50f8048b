/*
 * Draws a collection's square picture and loads its cover without blocking the interface. The
 * constructor starts a background decode when the look names a local cover; until that delivers an
 * image, painting falls back to the gradient tile with its letter. The finished image is stored in
 * `cover_`, whose being null or not is what decides between the two at each paint. The optional
 * badge is painted last, over either one.
 */
#include "app/features/library/collections/collection_thumbnail.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kThumbnailLetterScale = 0.42;
constexpr int kThumbnailBadgeSide = 22;
constexpr int kThumbnailBadgeInset = 4;

// A photo frame with a mountain and a sun, as the badge's mark.
void paintPhotoMark(QPainter& painter, const QRectF& box)
{
    QPen pen(Qt::white, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 13-unit box used by the badge gives a frame of 11 by 9. The hill's peaks and the sun's
    // centre scale with the frame, but the pen, the insets and the sun's radius are fixed, so a
    // much larger box needs new values.
    const QRectF frame = box.adjusted(1, 2, -1, -2);
    painter.drawRoundedRect(frame, 1.8, 1.8);
    QPainterPath hill;
    hill.moveTo(frame.left() + 1.5, frame.bottom() - 1.5);
    hill.lineTo(frame.left() + frame.width() * 0.42, frame.top() + frame.height() * 0.45);
    hill.lineTo(frame.left() + frame.width() * 0.66, frame.bottom() - frame.height() * 0.3);
    hill.lineTo(frame.right() - 1.5, frame.bottom() - 1.5);
    painter.drawPath(hill);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.3),
                        1.2, 1.2);
}

} // namespace

QImage decodeCoverImage(const QString& path, QSize size)
{
    if (size.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // This is the stored size, before the orientation in the file is applied. A 4000x3000 photo
    // for a 72x72 target is decoded at 96x72, and comes out as 72x96 if it is marked as turned by
    // 90 degrees. When the format cannot tell its size beforehand, the image is read in full and
    // scaled below.
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != size)
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts equal margins from the overhanging sides: 96x72 for 72x72 starts at x = (96 - 72) / 2 =
    // 12, y = 0.
    const QRect crop((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                     size.height());
    return image.copy(crop);
}

CollectionThumbnail::CollectionThumbnail(Look look, QWidget* parent)
    : QWidget(parent)
    , look_(std::move(look))
{
    setObjectName(u"collectionThumbnail"_s);
    setFixedSize(look_.size, look_.size);
    if (look_.onTap)
        setCursor(Qt::PointingHandCursor);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
    if (isLocalCover(look_.coverPath))
        startDecoding();
}

bool CollectionThumbnail::isLocalCover(const std::optional<QString>& path)
{
    // The one prefix covers both http and https addresses; an absent or empty path counts as no
    // cover.
    return path && !path->isEmpty() && !path->startsWith(u"http"_s);
}

void CollectionThumbnail::setDark(bool dark)
{
    // From here on the widget's own palette no longer decides, and there is no call that goes back
    // to it.
    dark_ = dark;
    update();
}

CollectionPalette CollectionThumbnail::palette() const
{
    if (dark_)
        return CollectionPalette::of(*dark_, look_.collectionId);
    // This method hides QWidget::palette(), which is not virtual. Passing the widget as a QWidget
    // makes the callee read the Qt palette instead of coming back here.
    return CollectionPalette::of(static_cast<const QWidget*>(this), look_.collectionId);
}

void CollectionThumbnail::startDecoding()
{
    const QString path = *look_.coverPath;
    // Rounded up so that a fractional scale never leaves the cover short of pixels: 35 at a scale
    // of 1.5 gives 53, not 52.
    const int side = qCeil(look_.size * devicePixelRatioF());
    QPointer<CollectionThumbnail> self = this;
    decoding_ = true;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would be lost with the lambda when this function returns, while
    // the decode is still running.
    auto decode = [](QPointer<CollectionThumbnail> self, QString path, int side) -> QCoro::Task<> {
        QCoro::Task<QImage> decoding =
            runInBackground([path, side] { return decodeCoverImage(path, QSize(side, side)); });
        QImage image = co_await boundTo(self.data(), std::move(decoding));
        // The widget may have been deleted during the wait, so nothing of it may be touched before
        // this check.
        if (!self)
            co_return;
        // Cleared before the null check, so a file that cannot be read also ends the decoding
        // state. `coverDecoded` is not emitted in that case.
        self->decoding_ = false;
        if (image.isNull())
            co_return;
        image.setDevicePixelRatio(qreal(side) / self->look_.size);
        self->cover_ = std::move(image);
        self->update();
        Q_EMIT self->coverDecoded();
    };
    startDetached(decode(self, path, side), u"CollectionThumbnail"_s);
}

void CollectionThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, look_.size, look_.size);
    QPainterPath clip;
    clip.addRoundedRect(square, look_.radius, look_.radius);
    if (cover_.isNull()) {
        paintTile(painter, clip);
    } else {
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(square, cover_);
        // Lifts the rounded clip again, so that it does not apply to the badge.
        painter.restore();
    }
    if (look_.showCoverBadge)
        paintBadge(painter);
}

void CollectionThumbnail::paintTile(QPainter& painter, const QPainterPath& clip) const
{
    const CollectionPalette colours = palette();
    const QRectF square(0, 0, look_.size, look_.size);
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, colours.gradient[0]);
    gradient.setColorAt(1, colours.gradient[1]);
    painter.fillPath(clip, gradient);
    QColor edge = colours.ink;
    edge.setAlphaF(0.12);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, which keeps the whole 0.5 stroke inside the widget.
    painter.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), look_.radius, look_.radius);

    QFont font = this->font();
    // A side of 36 gives 15.12, so 15 pixels. The lower bound is there because a font's pixel size
    // must be greater than zero.
    font.setPixelSize(qMax(1, qRound(look_.size * kThumbnailLetterScale)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(colours.ink);
    painter.drawText(square, Qt::AlignCenter, letter());
}

void CollectionThumbnail::paintBadge(QPainter& painter) const
{
    // Measured from the bottom-right corner: with a side of 36 the badge runs from 10 to 32 on
    // both axes.
    const QRectF badge(look_.size - kThumbnailBadgeInset - kThumbnailBadgeSide,
                       look_.size - kThumbnailBadgeInset - kThumbnailBadgeSide, kThumbnailBadgeSide,
                       kThumbnailBadgeSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.52 * 255)));
    painter.drawRoundedRect(badge, 6, 6);
    const qreal mark = 13;
    paintPhotoMark(painter, QRectF(badge.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)));
}

void CollectionThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the square cancels the tap. Other releases take the default handling,
    // which lets the parent widget have them.
    if (look_.onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        look_.onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
