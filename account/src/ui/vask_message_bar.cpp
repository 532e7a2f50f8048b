/*
 * Shows a message over the bottom of a window and removes it when its timer ends. show clears the
 * visible bar, then creates the next as a direct child of the top-level window, where current
 * finds it again by object name; no static pointer is kept. Removal goes through deleteLater, so
 * an old bar can outlive its replacement for a moment, and being hidden is what takes it out of
 * current.
 */
#include "account/src/ui/vask_message_bar.h"

#include "account/src/ui/vask_style.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

const char* const kMessageBarName = "vaskMessageBar";
constexpr int kMessageSideMargin = 16;
constexpr int kMessageBottomMargin = 24;
constexpr int kMessageMaxWidth = 560;
constexpr int kMessagePaddingX = 16;
constexpr int kMessagePaddingY = 14;
constexpr qreal kMessageRadius = 8;

QFont messageFont(const QWidget* window)
{
    QFont font = window->font();
    font.setPixelSize(14);
    return font;
}

} // namespace

VaskMessageBar::VaskMessageBar(QWidget* window, QString text, std::chrono::milliseconds duration,
                               std::optional<QColor> fill)
    : QWidget(window)
    , text_(std::move(text))
    , dark_(VaskStyle::of(window).dark)
    , duration_(duration)
    , fill_(std::move(fill))
{
    setObjectName(QString::fromLatin1(kMessageBarName));
    // Clicks pass through to the widgets under the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
    // Must come before place, which measures the text with this font.
    setFont(messageFont(window));
    window->installEventFilter(this);
    expiry_.setSingleShot(true);
    // The timer is a member of the bar, so deletion is deferred rather than done inside the
    // timer's own signal.
    connect(&expiry_, &QTimer::timeout, this, &QObject::deleteLater);
    expiry_.start(duration);
    place();
}

VaskMessageBar* VaskMessageBar::show(QWidget* context, const QString& text,
                                     std::chrono::milliseconds duration, std::optional<QColor> fill)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    hideCurrent(window);
    auto* bar = new VaskMessageBar(window, text, duration, std::move(fill));
    // The class's static show hides the inherited one, hence the qualified call. A child added to
    // a window already on screen stays hidden until shown.
    bar->QWidget::show();
    bar->raise();
    return bar;
}

VaskMessageBar* VaskMessageBar::current(const QWidget* context)
{
    const QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    const QList<VaskMessageBar*> bars = window->findChildren<VaskMessageBar*>(
        QString::fromLatin1(kMessageBarName), Qt::FindDirectChildrenOnly);
    for (VaskMessageBar* bar : bars) {
        // One that is on its way out is no longer the message shown.
        if (bar->isVisible())
            return bar;
    }
    return nullptr;
}

void VaskMessageBar::hideCurrent(const QWidget* context)
{
    // current skips hidden bars, so hiding is what moves this loop on; with deleteLater alone it
    // would find the same bar again without end.
    while (VaskMessageBar* shown = current(context)) {
        shown->hide();
        shown->deleteLater();
    }
}

bool VaskMessageBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void VaskMessageBar::place()
{
    const QWidget* window = parentWidget();
    // A window 800 wide gives min(560, 768) = 560, placed at x 120; one 400 wide gives 368 at x
    // 16. The 10000 below is just a height tall enough for the text to wrap freely.
    const int width = std::min(kMessageMaxWidth, window->width() - 2 * kMessageSideMargin);
    const QFontMetrics metrics(font());
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, width - 2 * kMessagePaddingX, 10000), Qt::TextWordWrap, text_);
    const int height = textRect.height() + 2 * kMessagePaddingY;
    setGeometry((window->width() - width) / 2, window->height() - kMessageBottomMargin - height, width,
                height);
}

QColor VaskMessageBar::fill() const
{
    // Without a colour of its own: the inverse of the page, as message bars are drawn everywhere.
    if (fill_)
        return *fill_;
    return dark_ ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x31, 0x30, 0x33);
}

void VaskMessageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = fill();
    // A caller's own fill gets white text whatever the theme, so it has to be dark enough to read
    // on.
    const QColor ink = fill_   ? QColor(Qt::white)
                       : dark_ ? QColor(0x31, 0x30, 0x33)
                               : QColor(0xF4, 0xEF, 0xF4);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kMessageRadius, kMessageRadius);
    painter.fillPath(shape, background);
    painter.setPen(ink);
    // Uses the same padding and word wrap as place, so the lines break where they were measured.
    painter.drawText(
        rect().adjusted(kMessagePaddingX, kMessagePaddingY, -kMessagePaddingX, -kMessagePaddingY),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text_);
}
