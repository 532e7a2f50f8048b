#include "account/src/ui/avatar/avatar_preview.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"

#include <QEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kPreviewTag = u"AvatarPreview"_s;
constexpr int kPreviewSide = 280;

QCoro::Task<> readPreviewPicture(QPointer<AvatarPreview> preview, QString path,
                                 std::function<void(const QImage&)> show)
{
    QCoro::Task<QImage> reading = runInBackground([path] { return QImageReader(path).read(); });
    const QImage picture = co_await boundTo(preview, std::move(reading));
    show(picture);
}

} // namespace

AvatarPreview* AvatarPreview::open(QWidget* context, const QString& path)
{
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr)
        return nullptr;
    auto* preview = new AvatarPreview(window);
    QPointer<AvatarPreview> self(preview);
    startDetached(readPreviewPicture(self, path,
                                     [self](const QImage& picture) {
                                         if (self)
                                             self->showPicture(picture);
                                     }),
                  kPreviewTag);
    return preview;
}

AvatarPreview::AvatarPreview(QWidget* window)
    : QWidget(window)
{
    setObjectName(u"avatarPreview"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void AvatarPreview::showPicture(const QImage& picture)
{
    picture_ = picture;
    update();
    if (picture_.isNull()) {
        UnifiedLog::info(kPreviewTag, u"the stored avatar is unreadable; the preview closes"_s);
        // Drawn once (the backdrop only), then gone.
        repaint();
        QTimer::singleShot(0, this, &QWidget::close);
    }
    Q_EMIT settled();
}

bool AvatarPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AvatarPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(0, 0, 0, 184));
    if (picture_.isNull())
        return;
    const QRectF circle(QRectF(rect()).center() - QPointF(kPreviewSide / 2.0, kPreviewSide / 2.0),
                        QSizeF(kPreviewSide, kPreviewSide));
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    const QSizeF covered = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered),
                      picture_);
}

void AvatarPreview::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void AvatarPreview::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void AvatarPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
