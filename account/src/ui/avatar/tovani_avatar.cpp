#include "account/src/ui/avatar/tovani_avatar.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/avatar_store.h"
#include "account/src/ui/vask_style.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kTovaniAvatarTag = u"TovaniAvatar"_s;

// Reads the picture at `path` at most `side` pixels on its shorter side; null when unreadable.
QImage readAvatarPicture(const QString& path, int side)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && std::min(size.width(), size.height()) > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

QCoro::Task<> loadAvatarPicture(QPointer<TovaniAvatar> avatar, QString path, int side,
                                std::function<void(const QImage&)> show)
{
    QCoro::Task<QImage> reading = runInBackground([path, side] { return readAvatarPicture(path, side); });
    const QImage picture = co_await boundTo(avatar, std::move(reading));
    show(picture);
}

} // namespace

TovaniAvatar::TovaniAvatar(AvatarStore& store, double radius, QString initial, TovaniAvatarLook look,
                           QWidget* parent)
    : QWidget(parent)
    , store_(&store)
    , radius_(radius)
    , initial_(std::move(initial))
    , look_(std::move(look))
{
    setObjectName(u"tovaniAvatar"_s);
    const int side = int(std::ceil(2 * radius_));
    setFixedSize(side, side);
    if (look_.onTap)
        setCursor(Qt::PointingHandCursor);
    if (look_.fallback) {
        look_.fallback->setParent(this);
        look_.fallback->move((side - look_.fallback->width()) / 2, (side - look_.fallback->height()) / 2);
    }
    connect(&store, &AvatarStore::versionChanged, this, &TovaniAvatar::follow);
    follow();
}

void TovaniAvatar::follow()
{
    const QString path = store_ ? store_->path() : QString();
    if (path == shownPath_)
        return;
    shownPath_ = path;
    showPicture(QImage());
    if (path.isEmpty()) {
        Q_EMIT pictureSettled();
        return;
    }
    const int side = int(std::ceil(2 * radius_ * devicePixelRatioF()));
    QPointer<TovaniAvatar> self(this);
    startDetached(loadAvatarPicture(self, path, side,
                                    [self, path](const QImage& picture) {
                                        if (!self || self->shownPath_ != path)
                                            return;
                                        if (picture.isNull())
                                            UnifiedLog::info(kTovaniAvatarTag,
                                                             u"the stored avatar is unreadable"_s);
                                        self->showPicture(picture);
                                        Q_EMIT self->pictureSettled();
                                    }),
                  kTovaniAvatarTag);
}

void TovaniAvatar::showPicture(const QImage& picture)
{
    picture_ = picture;
    if (look_.fallback)
        look_.fallback->setVisible(picture_.isNull());
    update();
}

void TovaniAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(QPointF(0, 0), QSizeF(2 * radius_, 2 * radius_));
    if (!picture_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Cover: the shorter side spans the circle, the longer one is cut evenly.
        const QSizeF covered = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
        painter.drawImage(target, picture_);
        return;
    }
    if (look_.fallback)
        return;
    const VaskStyle style = VaskStyle::of(this);
    const QColor background =
        look_.background.value_or(style.dark ? style.surface.lighter(160) : style.surface.darker(112));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(circle);
    painter.setPen(look_.foreground.value_or(style.primary));
    QFont letter = font();
    letter.setPixelSize(std::max(1, int(std::lround(0.81 * radius_))));
    letter.setWeight(QFont::Bold);
    painter.setFont(letter);
    painter.drawText(circle, Qt::AlignCenter, initial_);
}

void TovaniAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && look_.onTap) {
        event->accept();
        look_.onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
