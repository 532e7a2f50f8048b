#include "account/src/ui/avatar/avatar_crop_page.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/avatar_store.h"
#include "account/src/ui/screens/account_widgets.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kCropTag = u"AvatarCropPage"_s;
// One notch of the wheel zooms by this factor.
constexpr double kWheelStep = 1.1;

QImage decodeForCrop(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(avatarDecodeSize(size));
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("the image cannot be decoded: " + reader.errorString().toStdString());
    // A format that does not tell its size first is brought down after reading.
    const QSize wanted = avatarDecodeSize(image.size());
    if (wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString writeCroppedAvatar(const QImage& image, QRect square, const QString& target)
{
    if (target.isEmpty())
        throw std::runtime_error("no avatars folder");
    const QImage cropped = image.copy(square).scaled(kAvatarOutputSide, kAvatarOutputSide,
                                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cropped.save(&buffer, "PNG");
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        throw std::runtime_error("the avatar cannot be written: " + file.errorString().toStdString());
    return target;
}

} // namespace

// The drawing area: the image at its scale and offset under the dimmed surroundings of the circle.
class AvatarCropPage::Canvas : public QWidget {
public:
    explicit Canvas(AvatarCropPage& page)
        : QWidget(&page)
        , page_(page)
    {
        setObjectName(u"avatarCropCanvas"_s);
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_AcceptTouchEvents, false);
    }

protected:
    void resizeEvent(QResizeEvent*) override { page_.view_.setViewport(QSizeF(size())); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        const AvatarCropView& view = page_.view_;
        if (!page_.image_.isNull()) {
            const QRectF target(view.offset(), QSizeF(page_.image_.size()) * view.scale());
            painter.drawImage(target, page_.image_);
        }
        const double radius = view.circleDiameter() / 2;
        QPainterPath mask;
        mask.setFillRule(Qt::OddEvenFill);
        mask.addRect(QRectF(rect()));
        mask.addEllipse(view.center(), radius, radius);
        painter.fillPath(mask, QColor::fromRgba(0x99000000));
        painter.setPen(QPen(QColor(255, 255, 255, 178), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(view.center(), radius, radius);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || page_.image_.isNull())
            return;
        dragging_ = true;
        setCursor(Qt::ClosedHandCursor);
        page_.view_.beginGesture(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return;
        page_.view_.updateGesture(event->position(), 1);
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        event->accept();
        const double notches = event->angleDelta().y() / 120.0;
        if (page_.image_.isNull() || notches == 0 || dragging_)
            return;
        zoomAt(event->position(), std::pow(kWheelStep, notches));
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture && !page_.image_.isNull() && !dragging_)
                zoomAt(gesture->position(), 1 + gesture->value());
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }

private:
    void zoomAt(QPointF focal, double factor)
    {
        page_.view_.beginGesture(focal);
        page_.view_.updateGesture(focal, factor);
        update();
    }

    AvatarCropPage& page_;
    bool dragging_ = false;
};

AvatarCropPage::AvatarCropPage(AvatarStore& store, QString sourcePath, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , sourcePath_(std::move(sourcePath))
    , result_(this)
{
    setObjectName(u"avatarCropPage"_s);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QFont base = VaskStyle::of(nullptr).body();
    auto* title = new QLabel(u"裁剪头像"_s);
    title->setFont(vaskPixelFont(base, 18, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(52);
    column->addWidget(title);

    auto* area = new QWidget;
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    canvas_ = new Canvas(*this);
    stack->addWidget(canvas_, 0, 0);
    loading_ = new AccountProgressRing(32, Qt::white);
    stack->addWidget(loading_, 0, 0, Qt::AlignCenter);
    column->addWidget(area, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 16);
    bar->setSpacing(12);
    bar->addStretch(1);
    cancel_ = new VaskButton(u"取消"_s, VaskButton::Kind::Text, QColor(255, 255, 255, 178), Qt::transparent,
                             Qt::white);
    cancel_->setObjectName(u"avatarCropCancel"_s);
    confirm_ = new VaskButton(u"确认"_s, VaskButton::Kind::Filled, Qt::white, VaskStyle::of(nullptr).primary,
                              Qt::white);
    confirm_->setObjectName(u"avatarCropConfirm"_s);
    confirm_->setEnabled(false);
    for (QAbstractButton* button : {cancel_, confirm_}) {
        button->setFont(vaskPixelFont(base, 15, QFont::DemiBold));
        button->setMinimumWidth(96);
        bar->addWidget(button);
    }
    column->addLayout(bar);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { startDetached(confirm(), kCropTag); });
}

QWidget* AvatarCropPage::canvas() const
{
    return canvas_;
}

void AvatarCropPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    startDetached(decode(), kCropTag);
}

QCoro::Task<> AvatarCropPage::decode()
{
    const QString source = sourcePath_;
    QCoro::Task<QImage> decoding = runInBackground([source] { return decodeForCrop(source); });
    QImage image;
    try {
        image = co_await boundTo(this, std::move(decoding));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kCropTag, u"image load failed: "_s, {.level = LogLevel::Warn});
        VaskMessageBar::show(this, u"图片加载失败，请重试"_s);
        finish(std::nullopt);
        co_return;
    }
    image_ = image;
    view_.setImageSize(image_.size());
    view_.setViewport(QSizeF(canvas_->size()));
    loading_->hide();
    confirm_->setEnabled(true);
    canvas_->update();
}

QCoro::Task<> AvatarCropPage::confirm()
{
    if (image_.isNull() || busy_)
        co_return;
    setBusy(true);
    const QImage image = image_;
    const QRect square = view_.sourceSquare();
    const QString target = store_.newOutputFile();
    QCoro::Task<QString> writing =
        runInBackground([image, square, target] { return writeCroppedAvatar(image, square, target); });
    QString written;
    try {
        written = co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kCropTag, u"crop failed: "_s, {.level = LogLevel::Warn});
        VaskMessageBar::show(this, u"裁剪失败，请重试"_s);
        setBusy(false);
        co_return;
    }
    // Busy stays set until the page is gone.
    finish(written);
}

void AvatarCropPage::finish(std::optional<QString> path)
{
    if (path)
        result_.give(*path);
    else
        result_.giveNothing();
    TovaniPageHost::close(this);
}

void AvatarCropPage::setBusy(bool busy)
{
    busy_ = busy;
    confirm_->setEnabled(!busy);
    confirm_->setText(busy ? u"处理中..."_s : u"确认"_s);
}
