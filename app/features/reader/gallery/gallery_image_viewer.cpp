/*
 * Shows a list of images one at a time on black over a whole window and answers a coroutine with
 * the index to locate in the page, or with nothing. References are resolved in the constructor,
 * but an image is read or fetched and decoded only when its page is first shown; the page then
 * keeps it together with its own transform. Mouse, wheel and keys change the current page or that
 * transform. Saving and sharing share one path, which lets a single action run at a time. Closing
 * and locating both end in finish(), which reports once and schedules the deletion.
 */
#include "app/features/reader/gallery/gallery_image_viewer.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/utils/share_service.h"
#include "app/core/theme/app_theme.h"
#include "app/features/reader/gallery/gallery_remote_image.h"
#include "app/features/reader/page/reader_files.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kViewerTag = u"Reader"_s;
constexpr int kViewerMargin = 16;

QFont viewerFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The glyph functions draw with the pen and brush already set on the painter, so the button's
// dimmed ink applies to them as well.
void paintSaveGlyph(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    painter.drawLine(QPointF(c.x(), box.top() + 2), QPointF(c.x(), c.y() + 3));
    painter.drawPolyline(
        QPolygonF({QPointF(c.x() - 5, c.y() - 2), QPointF(c.x(), c.y() + 3), QPointF(c.x() + 5, c.y() - 2)}));
    painter.drawPolyline(
        QPolygonF({QPointF(box.left() + 2, c.y() + 3), QPointF(box.left() + 2, box.bottom() - 2),
                   QPointF(box.right() - 2, box.bottom() - 2), QPointF(box.right() - 2, c.y() + 3)}));
}

void paintShareGlyph(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    painter.drawLine(QPointF(c.x(), box.top() + 2), QPointF(c.x(), c.y() + 3));
    painter.drawPolyline(QPolygonF({QPointF(c.x() - 5, box.top() + 7), QPointF(c.x(), box.top() + 2),
                                    QPointF(c.x() + 5, box.top() + 7)}));
    painter.drawPolyline(
        QPolygonF({QPointF(c.x() - 4, c.y() - 2), QPointF(box.left() + 3, c.y() - 2),
                   QPointF(box.left() + 3, box.bottom() - 2), QPointF(box.right() - 3, box.bottom() - 2),
                   QPointF(box.right() - 3, c.y() - 2), QPointF(c.x() + 4, c.y() - 2)}));
}

void paintLocateGlyph(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    painter.drawEllipse(c, 6.5, 6.5);
    painter.drawEllipse(c, 1.5, 1.5);
    painter.drawLine(QPointF(c.x(), box.top() + 1), QPointF(c.x(), c.y() - 6.5));
    painter.drawLine(QPointF(c.x(), c.y() + 6.5), QPointF(c.x(), box.bottom() - 1));
    painter.drawLine(QPointF(box.left() + 1, c.y()), QPointF(c.x() - 6.5, c.y()));
    painter.drawLine(QPointF(c.x() + 6.5, c.y()), QPointF(box.right() - 1, c.y()));
}

// The error style's mark: a white "!" in a ring, at 16 px.
QIcon viewerErrorIcon()
{
    // The pixmap is made in device pixels but drawn in logical ones: at a ratio of 2 it holds 32
    // by 32 pixels, while the coordinates below still run from 0 to 16.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.drawLine(QPointF(8, 4.8), QPointF(8, 9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(8, 11.3), 0.9, 0.9);
    return QIcon(pixmap);
}

} // namespace

// The viewer's controls, all white on black: the close cross, the counter pill, an action (a
// glyph above an 11 px label, dimmed while disabled) and the outlined "用浏览器打开".
class GalleryViewerButton final : public QAbstractButton {
public:
    enum class Style { close, pill, save, share, locate, outlined };

    GalleryViewerButton(Style style, const QString& text, QWidget* parent)
        : QAbstractButton(parent)
        , style_(style)
    {
        setText(text);
        setToolTip(style == Style::close ? u"关闭"_s : QString());
        setAccessibleName(style == Style::close ? u"关闭"_s : text);
        setCursor(style == Style::pill ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // The counter is no control: clicks on it go through to the viewer beneath.
        if (style == Style::pill)
            setAttribute(Qt::WA_TransparentForMouseEvents);
        // The font has to be set before the resize below, because sizeHint() measures the text
        // with it.
        setFont(style == Style::pill ? viewerFont(13, QFont::DemiBold)
                                     : viewerFont(style == Style::outlined ? 13 : 11));
        resize(sizeHint());
    }

    QSize sizeHint() const override
    {
        switch (style_) {
        case Style::close:
            return {40, 40};
        case Style::pill:
            // Leaves 12 px on each side of the text; the outlined style has 16.
            return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 28};
        case Style::outlined:
            return {QFontMetrics(font()).horizontalAdvance(text()) + 32, 34};
        default:
            return {64, 52};
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = Qt::white;
        if (!isEnabled())
            ink.setAlphaF(0.4F);
        QPen pen(ink, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        const QRectF whole = QRectF(rect());
        switch (style_) {
        case Style::close:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 60 : 30));
            painter.drawEllipse(whole.adjusted(2, 2, -2, -2));
            paintLineIcon(painter, LineIcon::Clear, whole.adjusted(9, 9, -9, -9), Qt::white);
            return;
        case Style::pill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 46));
            painter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);
            painter.setPen(Qt::white);
            painter.drawText(whole, Qt::AlignCenter, text());
            return;
        case Style::outlined:
            painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
            painter.setPen(Qt::white);
            painter.drawText(whole, Qt::AlignCenter, text());
            return;
        default:
            break;
        }
        // In a 64 px wide action the 22 px glyph spans x 21 to 43 and ends at y 26, above the
        // label's band from 30 to 48.
        const QRectF glyph(width() / 2.0 - 11, 4, 22, 22);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (style_ == Style::save)
            paintSaveGlyph(painter, glyph);
        else if (style_ == Style::share)
            paintShareGlyph(painter, glyph);
        else
            paintLocateGlyph(painter, glyph);
        painter.setPen(ink);
        painter.drawText(QRectF(0, 30, width(), 18), Qt::AlignCenter, text());
    }

private:
    Style style_;
};

GalleryImageViewer::GalleryImageViewer(QStringList images, QString baseFolder, int initialIndex,
                                       GalleryViewerServices services, QWidget* window)
    : QWidget(window)
    , services_(std::move(services))
    , baseFolder_(std::move(baseFolder))
    , close_(new GalleryViewerButton(GalleryViewerButton::Style::close, QString(), this))
    , counter_(new GalleryViewerButton(GalleryViewerButton::Style::pill, QString(), this))
    , save_(new GalleryViewerButton(GalleryViewerButton::Style::save, u"保存"_s, this))
    , share_(new GalleryViewerButton(GalleryViewerButton::Style::share, u"分享"_s, this))
    , locate_(new GalleryViewerButton(GalleryViewerButton::Style::locate, u"定位"_s, this))
    , openInBrowser_(new GalleryViewerButton(GalleryViewerButton::Style::outlined, u"用浏览器打开"_s, this))
{
    setObjectName(u"galleryImageViewer"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (services_.tempDir.isEmpty())
        services_.tempDir = QDir::tempPath();
    // Each reference is resolved once, here; the rest of the viewer works from the page's source
    // and does not look at the text again.
    for (const QString& reference : images)
        pages_.push_back(Page{.reference = reference,
                              .source = resolveGalleryImage(reference, baseFolder_),
                              .image = {},
                              .loading = false,
                              .failed = false,
                              .transform = {}});
    // An empty list still gets one page, whose source is of the missing kind. So pages_[current_]
    // exists everywhere below, and the clamp never gets an upper bound under its lower one.
    if (pages_.empty())
        pages_.push_back(Page{});
    current_ = std::clamp(initialIndex, 0, count() - 1);

    // A single click closes the viewer, but only after the double-click interval, so that a
    // double-click can stop the timer and zoom instead.
    singleClick_.setSingleShot(true);
    singleClick_.setInterval(QApplication::doubleClickInterval());
    connect(&singleClick_, &QTimer::timeout, this, &GalleryImageViewer::closeViewer);
    connect(close_, &QAbstractButton::clicked, this, &GalleryImageViewer::closeViewer);
    connect(save_, &QAbstractButton::clicked, this, [this] { startDetached(saveCurrent(), kViewerTag); });
    connect(share_, &QAbstractButton::clicked, this, [this] { startDetached(shareCurrent(), kViewerTag); });
    connect(locate_, &QAbstractButton::clicked, this, &GalleryImageViewer::locateCurrent);
    connect(openInBrowser_, &QAbstractButton::clicked, this, [this] {
        const QString url = pages_[current_].source.url;
        if (!url.isEmpty())
            TovaniBrowser::open(this, url);
    });
    // With a single image there is nothing to count, and locating is not offered.
    counter_->setVisible(count() >= 2);
    locate_->setVisible(count() >= 2);
    // The viewer is no part of a layout, so it watches its window and follows each resize in
    // eventFilter().
    window->installEventFilter(this);
    setGeometry(window->rect());
    refreshControls();
    loadPage(current_);
}

QCoro::Task<std::optional<int>> GalleryImageViewer::show(QWidget* window, QString baseFolder,
                                                         QStringList images, int initialIndex,
                                                         GalleryViewerServices services)
{
    // Parented to the top-level window of the widget passed in, so the viewer covers all of it and
    // not just the reader's part.
    auto* viewer = new GalleryImageViewer(std::move(images), std::move(baseFolder), initialIndex,
                                          std::move(services), window->window());
    ModalAnswer<int> answer(viewer);
    connect(viewer, &GalleryImageViewer::finished, viewer, [answer](int index) { answer.give(index); });
    viewer->raise();
    // Qualified because the static show() of this class hides the one of QWidget.
    viewer->QWidget::show();
    viewer->setFocus(Qt::OtherFocusReason);
    std::optional<int> given = co_await answer.wait();
    // Closing reports -1, which becomes an empty answer here; locating from the third image gives
    // 2.
    if (!given || *given < 0)
        co_return std::nullopt;
    co_return given;
}

bool GalleryImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed: the base result is returned, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

QString GalleryImageViewer::counterText() const
{
    return count() >= 2 ? QString::number(current_ + 1) + u'/' + QString::number(count()) : QString();
}

bool GalleryImageViewer::zoomed() const
{
    return transformScale(pages_[current_].transform) > kZoomedAbove;
}

QString GalleryImageViewer::currentFailureText() const
{
    const Page& page = pages_[current_];
    if (!page.failed)
        return {};
    // A missing file and a local one that could not be decoded share the second text.
    return page.source.isRemote() ? u"图片加载失败"_s : u"图片文件不存在"_s;
}

QWidget* GalleryImageViewer::closeButton() const
{
    return close_;
}

QWidget* GalleryImageViewer::saveButton() const
{
    return save_;
}

QWidget* GalleryImageViewer::shareButton() const
{
    return share_;
}

QWidget* GalleryImageViewer::locateButton() const
{
    return count() >= 2 ? locate_ : nullptr;
}

QWidget* GalleryImageViewer::openInBrowserButton() const
{
    return openInBrowser_->isVisible() ? openInBrowser_ : nullptr;
}

// --- pages -----------------------------------------------------------------------------------

void GalleryImageViewer::loadPage(int index)
{
    Page& page = pages_[index];
    // A page is loaded at most once. Coming back to one that is loading, loaded or failed starts
    // nothing, so a failure is not retried within this viewer.
    if (page.loading || page.failed || !page.image.isNull())
        return;
    if (page.source.kind == GalleryImageSource::Kind::missing) {
        page.failed = true;
        UnifiedLog::warn(kViewerTag, u"viewer image load failed: no such file in the article"_s);
        refreshControls();
        return;
    }
    // Set before the task starts, so paging away and back does not begin a second load of the same
    // image.
    page.loading = true;
    startDetached(decodePage(index), kViewerTag);
}

QCoro::Task<> GalleryImageViewer::decodePage(int index)
{
    // Copied, because it is used across the waits below.
    const GalleryImageSource source = pages_[index].source;
    QByteArray bytes;
    if (source.isRemote()) {
        // Without a network the bytes stay empty and the page fails further down, just as after a
        // failed fetch.
        if (services_.network) {
            QCoro::Task<std::optional<RemoteImageBytes>> fetching =
                fetchRemoteImage(*services_.network, source.url);
            std::optional<RemoteImageBytes> fetched = co_await boundTo(this, std::move(fetching));
            if (fetched)
                bytes = std::move(fetched->bytes);
        }
    } else {
        const QString path = source.path;
        // The work runs apart from the viewer, so it captures the path by value and uses no
        // member. Its exception is caught inside: an unreadable file becomes empty bytes and takes
        // the same route as other failures.
        QCoro::Task<QByteArray> reading = runInBackground([path] {
            try {
                return readReaderFile(path);
            } catch (const std::exception&) {
                logCaught(kViewerTag, u"viewer image unreadable: "_s, {.level = LogLevel::Warn});
                return QByteArray();
            }
        });
        bytes = co_await boundTo(this, std::move(reading));
    }
    // Decoding a large picture would hold up the interface, so it too runs in the background.
    // QImage, unlike QPixmap, is made for use outside the GUI thread.
    QCoro::Task<QImage> decoding = runInBackground([bytes] { return QImage::fromData(bytes); });
    QImage image = co_await boundTo(this, std::move(decoding));
    // The result goes to the page the load was started for, which need not be the current one any
    // more. The index still holds because pages are added only in the constructor.
    Page& page = pages_[index];
    page.loading = false;
    if (image.isNull()) {
        page.failed = true;
        // The decoder worked on a copy of the bytes, so they can still tell an empty read from
        // data that is no picture.
        UnifiedLog::warn(kViewerTag, u"viewer image load failed: "_s +
                                         (bytes.isEmpty() ? u"no bytes"_s : u"cannot decode"_s));
    } else {
        page.image = std::move(image);
    }
    refreshControls();
}

bool GalleryImageViewer::isTall(const Page& page) const
{
    const QSize size = page.image.size();
    // A page without an image has no size and is not tall; the tests also keep the division away
    // from zero.
    return size.width() > 0 && size.height() > 0 && double(size.height()) / size.width() > kTallRatio;
}

double GalleryImageViewer::maxScale(const Page& page) const
{
    return isTall(page) ? 4.0 : 5.0;
}

// The image's place before its transform. A tall one fills the width and starts at the top: 500 by
// 5000 in a window 1000 wide becomes 1000 by 10000. Others are fitted and centred: 2000 by 1000 in
// 1000 by 800 becomes 1000 by 500 at y 150. Small images are enlarged to fit as well.
QRectF GalleryImageViewer::baseRect(const Page& page) const
{
    const QSizeF size = page.image.size();
    if (size.isEmpty())
        return {};
    if (isTall(page))
        return QRectF(0, 0, width(), size.height() * width() / size.width());
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

bool GalleryImageViewer::goTo(int index)
{
    // Callers pass current_ plus or minus one without testing the ends. A zoomed page cannot be
    // left, so its zoom has to be undone first.
    if (zoomed() || index < 0 || index >= count() || index == current_)
        return false;
    current_ = index;
    refreshControls();
    loadPage(current_);
    return true;
}

void GalleryImageViewer::zoomAt(QPointF point, double factor)
{
    Page& page = pages_[current_];
    if (page.image.isNull())
        return;
    const double scale = transformScale(page.transform);
    // The limit applies to the resulting scale, not to the factor: at scale 4 with a maximum of 5,
    // a factor of 2 leaves a step of 1.25.
    const double wanted = std::clamp(scale * factor, 1.0, maxScale(page));
    if (wanted <= kZoomedAbove && !isTall(page)) {
        // Back at fit the offset is dropped too, which recentres the image. A tall page goes the
        // other way, as its offset is how far it has been scrolled.
        page.transform = {};
    } else {
        const double step = wanted / scale;
        // Qt applies these from left to right: the point is moved to the origin, scaled about and
        // moved back, so it stays under the pointer. With a step of 1.5 about x = 100, a detail at
        // 120 goes to 130.
        page.transform = page.transform * QTransform::fromTranslate(-point.x(), -point.y()) *
                         QTransform::fromScale(step, step) * QTransform::fromTranslate(point.x(), point.y());
    }
    update();
}

// --- actions ---------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> GalleryImageViewer::materializeCurrent()
{
    const GalleryImageSource source = pages_[current_].source;
    // A local image is handed out by its own path, not copied. Its existence is tested again
    // because the file may have gone since the constructor resolved it.
    if (source.kind == GalleryImageSource::Kind::local)
        co_return QFileInfo::exists(source.path) ? std::optional<QString>(source.path) : std::nullopt;
    if (!source.isRemote() || !services_.network)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> fetching =
        materializeRemoteImage(*services_.network, source.url, services_.tempDir);
    co_return co_await boundTo(this, std::move(fetching));
}

void GalleryImageViewer::toastError(const QString& text)
{
    services_.toast->show(this, text,
                          {.duration = std::chrono::milliseconds(1400), .icon = viewerErrorIcon()});
}

QCoro::Task<> GalleryImageViewer::saveCurrent()
{
    return withCurrentFile(&GalleryImageViewer::saveFile, u"save image failed: "_s, u"保存失败"_s);
}

QCoro::Task<> GalleryImageViewer::shareCurrent()
{
    // Saving and sharing differ only in the action and the two failure texts; the busy state and
    // the error handling are common to both.
    return withCurrentFile(&GalleryImageViewer::shareFile, u"share image failed: "_s, u"分享失败"_s);
}

QCoro::Task<> GalleryImageViewer::withCurrentFile(FileAction action, QString failureLog, QString failureText)
{
    // One flag covers both actions, so a share is also refused while a save is running.
    if (busy_)
        co_return;
    busy_ = true;
    refreshControls();
    // Noted before the first wait, since the user can page on while the file is being fetched.
    const bool remote = pages_[current_].source.isRemote();
    QPointer<GalleryImageViewer> self(this);
    try {
        QCoro::Task<std::optional<QString>> making = materializeCurrent();
        const std::optional<QString> file = co_await boundTo(this, std::move(making));
        if (!file) {
            // No file is an expected outcome, told by a toast and not by an exception; the code
            // then still goes on to release busy_.
            toastError(u"图片还没准备好"_s);
        } else {
            QCoro::Task<> acting = (this->*action)(*file, remote);
            // Not bound here, because the actions bind their own waits. They can also return
            // normally after the viewer is gone, hence the tests of self below.
            co_await std::move(acting);
        }
    } catch (const OwnerGone&) {
        // The viewer was destroyed during a bound wait, so no member may be touched, not even
        // busy_. This handler has to precede the general one, which would go on to log a failure.
        co_return;
    } catch (const std::exception&) {
        logCaught(kViewerTag, failureLog, {.level = LogLevel::Warn});
        if (self)
            toastError(failureText);
    }
    if (self) {
        // Reached after success, failure and a cancelled dialog alike; without it both buttons
        // would stay disabled.
        busy_ = false;
        refreshControls();
    }
}

QCoro::Task<> GalleryImageViewer::saveFile(QString file, bool remote)
{
    // Thrown so that withCurrentFile() logs it and shows the failure text, as for other errors.
    if (!services_.desktop)
        throw std::runtime_error("no save dialog");
    QPointer<GalleryImageViewer> self(this);
    const std::optional<QString> target = services_.desktop->chooseSavePath(QFileInfo(file).fileName(), this);
    // The viewer may have been destroyed while the dialog was open, so self is tested before any
    // member is used again. A cancelled dialog ends quietly, without a toast.
    if (!self || !target)
        co_return;
    const QString to = *target;
    // The paths are captured by value, so the copy does not depend on the viewer staying alive.
    QCoro::Task<> copying = runInBackground([file, to] { writeReaderFile(to, readReaderFile(file)); });
    co_await boundTo(this, std::move(copying));
    UnifiedLog::behavior(u"reader_image_save"_s, {.input = nlohmann::ordered_json{
                                                      {"remote", remote}, {"desktop", true}, {"ok", true}}});
    services_.toast->show(this, u"图片已保存"_s, {.duration = std::chrono::milliseconds(1400), .icon = {}});
}

QCoro::Task<> GalleryImageViewer::shareFile(QString file, bool remote)
{
    if (!services_.share)
        throw std::runtime_error("no share service");
    QCoro::Task<std::optional<QString>> sharing = services_.share->shareFile(file, this);
    co_await boundTo(this, std::move(sharing));
    UnifiedLog::behavior(u"reader_image_share"_s, {.input = nlohmann::ordered_json{{"remote", remote}}});
}

void GalleryImageViewer::locateCurrent()
{
    UnifiedLog::behavior(u"reader_image_jump"_s, {.input = nlohmann::ordered_json{{"index", current_}}});
    finish(current_);
}

void GalleryImageViewer::closeViewer()
{
    finish(-1);
}

void GalleryImageViewer::finish(int locateIndex)
{
    // Deletion is deferred, so a second click or key can still arrive after the first close; the
    // result is emitted only once.
    if (finished_)
        return;
    finished_ = true;
    singleClick_.stop();
    Q_EMIT finished(locateIndex);
    hide();
    // This can run inside the viewer's own event handler or a button's signal, where deleting it
    // at once would pull the object from under its caller.
    deleteLater();
}

// --- on screen -------------------------------------------------------------------------------

void GalleryImageViewer::refreshControls()
{
    // The text comes first, then the size measured from it, then the layout, which aligns the pill
    // by its new width.
    counter_->setText(counterText());
    counter_->resize(counter_->sizeHint());
    save_->setEnabled(!busy_);
    share_->setEnabled(!busy_);
    const Page& page = pages_[current_];
    // Only a failed remote page has both a reason to offer the browser and a URL to give it.
    openInBrowser_->setVisible(page.failed && page.source.isRemote());
    layoutControls();
    update();
}

void GalleryImageViewer::layoutControls()
{
    close_->move(kViewerMargin, kViewerMargin);
    counter_->move(width() - kViewerMargin - counter_->width(), kViewerMargin + 6);
    QList<GalleryViewerButton*> actions{save_, share_};
    if (count() >= 2)
        actions.append(locate_);
    const int gap = 28;
    // All actions have the same width, so one stands for the rest. At width 1000, three of 64 px
    // with gaps of 28 take 248, and they start at 376, 468 and 560; with two the row starts at
    // 422.
    const int total =
        static_cast<int>(actions.size()) * save_->width() + (static_cast<int>(actions.size()) - 1) * gap;
    int left = (width() - total) / 2;
    for (GalleryViewerButton* action : actions) {
        action->move(left, height() - kViewerMargin - action->height());
        left += action->width() + gap;
    }
    openInBrowser_->move((width() - openInBrowser_->width()) / 2, height() / 2 + 40);
}

void GalleryImageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void GalleryImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole widget is filled because WA_OpaquePaintEvent tells Qt not to erase it.
    painter.fillRect(rect(), Qt::black);
    const Page& page = pages_[current_];
    if (!page.image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The transform applies to the image alone; restore() brings back plain widget coordinates
        // for the shade drawn last.
        painter.setTransform(page.transform);
        painter.drawImage(baseRect(page), page.image);
        painter.restore();
    } else if (page.failed) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0 - 24);
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.6));
        painter.setBrush(Qt::NoBrush);
        const QRectF frame(c.x() - 20, c.y() - 16, 40, 32);
        painter.drawRoundedRect(frame, 4, 4);
        painter.drawPolyline(
            QPolygonF({QPointF(frame.left() + 6, frame.bottom() - 6), QPointF(c.x() - 3, c.y() + 1),
                       QPointF(c.x() + 2, c.y() + 5), QPointF(frame.right() - 6, c.y() - 6)}));
        painter.drawLine(QPointF(frame.left() - 4, frame.top() - 4),
                         QPointF(frame.right() + 4, frame.bottom() + 4));
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(viewerFont(14));
        painter.drawText(QRectF(0, c.y() + 26, width(), 24), Qt::AlignCenter, currentFailureText());
    } else {
        // Loading: a small white spinner, the arc turned by the time.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        const QRectF spinner(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        // The milliseconds within the current second become degrees: 250 ms gives 90.
        const int start = static_cast<int>((QTime::currentTime().msecsSinceStartOfDay() % 1000) * 360 / 1000);
        // drawArc() counts in sixteenths of a degree, counter-clockwise, so the negative start
        // turns the 270 degree arc clockwise.
        painter.drawArc(spinner, -start * 16, 270 * 16);
        // Each paint asks for the next one, so the animation ends by itself once the page has an
        // image or has failed.
        QTimer::singleShot(50, this, qOverload<>(&QWidget::update));
    }
    // The gradient under the bottom row.
    QLinearGradient shade(0, height() - 120, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 153));
    painter.fillRect(QRectF(0, height() - 120, width(), 120), shade);
}

void GalleryImageViewer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        goTo(current_ - 1);
        return;
    case Qt::Key_Right:
        goTo(current_ + 1);
        return;
    case Qt::Key_Escape:
        closeViewer();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GalleryImageViewer::wheelEvent(QWheelEvent* event)
{
    // A purely horizontal wheel or swipe counts too, but only when there is no vertical movement.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers() & Qt::ControlModifier) {
        // The exponent makes zooming even: one notch of 120 is a factor of about 1.2, and a notch
        // back undoes it, within the limits of zoomAt().
        zoomAt(event->position(), std::pow(1.0015, delta));
        return;
    }
    // On a tall page the vertical wheel scrolls, so such a page is left by the keys, a sideways
    // wheel or a drag.
    if (isTall(pages_[current_]) && event->angleDelta().y() != 0) {
        pages_[current_].transform *= QTransform::fromTranslate(0, delta);
        update();
        return;
    }
    wheelPaging_ += delta;
    // Fine-grained devices send small steps, which are summed: three of 40 turn one page. Any
    // excess is dropped, and the sum restarts even when goTo() refuses. Scrolling down gives
    // negative values and leads to the next image.
    if (std::abs(wheelPaging_) >= 120) {
        goTo(current_ + (wheelPaging_ < 0 ? 1 : -1));
        wheelPaging_ = 0;
    }
}

void GalleryImageViewer::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    dragged_ = false;
    pressPos_ = lastPos_ = event->position().toPoint();
}

void GalleryImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPoint pos = event->position().toPoint();
    // Once set it stays set until the next press, so a drag that returns to its start is not taken
    // for a click.
    if ((pos - pressPos_).manhattanLength() > QApplication::startDragDistance())
        dragged_ = true;
    Page& page = pages_[current_];
    const QPoint step = pos - lastPos_;
    lastPos_ = pos;
    // A zoomed image moves both ways and a tall one only vertically. Any other stays put, and its
    // drag is judged on release.
    if (zoomed())
        page.transform *= QTransform::fromTranslate(step.x(), step.y());
    else if (isTall(page))
        page.transform *= QTransform::fromTranslate(0, step.y());
    update();
}

void GalleryImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    const QPoint moved = event->position().toPoint() - pressPos_;
    if (!dragged_) {
        // Closing waits for the timer, as this may be the first half of a double-click.
        singleClick_.start();
        return;
    }
    // The drag must be long enough and more horizontal than vertical, so scrolling a tall page
    // does not turn it. Dragging to the left shows the next image.
    if (!zoomed() && std::abs(moved.x()) > kPageDragDistance && std::abs(moved.x()) > std::abs(moved.y()))
        goTo(current_ + (moved.x() < 0 ? 1 : -1));
}

void GalleryImageViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    singleClick_.stop();
    // Qt sends one more release after the double-click. With pressed_ cleared that release is
    // ignored; otherwise it would start the closing timer again.
    pressed_ = false;
    Page& page = pages_[current_];
    if (page.image.isNull())
        return;
    page.transform = doubleTapTransform(page.transform, event->position());
    update();
}
