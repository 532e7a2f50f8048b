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

VaskMessageBar::VaskMessageBar(QWidget* window, QString text, std::chrono::milliseconds duration)
    : QWidget(window)
    , text_(std::move(text))
    , dark_(VaskStyle::of(window).dark)
{
    setObjectName(QString::fromLatin1(kMessageBarName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
    setFont(messageFont(window));
    window->installEventFilter(this);
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &QObject::deleteLater);
    expiry_.start(duration);
    place();
}

VaskMessageBar* VaskMessageBar::show(QWidget* context, const QString& text,
                                     std::chrono::milliseconds duration)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    hideCurrent(window);
    auto* bar = new VaskMessageBar(window, text, duration);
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
    const int width = std::min(kMessageMaxWidth, window->width() - 2 * kMessageSideMargin);
    const QFontMetrics metrics(font());
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, width - 2 * kMessagePaddingX, 10000), Qt::TextWordWrap, text_);
    const int height = textRect.height() + 2 * kMessagePaddingY;
    setGeometry((window->width() - width) / 2, window->height() - kMessageBottomMargin - height, width,
                height);
}

void VaskMessageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inverse of the page, as message bars are drawn everywhere.
    const QColor fill = dark_ ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x31, 0x30, 0x33);
    const QColor ink = dark_ ? QColor(0x31, 0x30, 0x33) : QColor(0xF4, 0xEF, 0xF4);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kMessageRadius, kMessageRadius);
    painter.fillPath(shape, fill);
    painter.setPen(ink);
    painter.drawText(
        rect().adjusted(kMessagePaddingX, kMessagePaddingY, -kMessagePaddingX, -kMessagePaddingY),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text_);
}
