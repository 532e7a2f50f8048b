/*
 * Paints the sheets' buttons by hand: a labelled one in three kinds and a round one with a cross.
 * The size hints and paintEvent use the same padding and icon measures, so a button at its hinted
 * width shows its whole label. Colours come in through the constructors, and the hover, pressed,
 * focus and disabled looks are faded from them while painting.
 */
#include "account/src/ui/vask_buttons.h"

#include "account/src/ui/vask_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr qreal kRadius = 14;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;

int horizontalPadding(VaskButton::Kind kind)
{
    return kind == VaskButton::Kind::Text ? 12 : 20;
}

} // namespace

QPixmap vaskTintedIcon(const QIcon& icon, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colours, so the fill below tints the
    // shape and not the square around it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

VaskButton::VaskButton(const QString& label, Kind kind, QColor content, QColor fill, QColor disabledBase,
                       QWidget* parent)
    : HoverButton(parent)
    , kind_(kind)
    , content_(std::move(content))
    , fill_(std::move(fill))
    , disabledBase_(std::move(disabledBase))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

QSize VaskButton::sizeHint() const
{
    // A filled button whose text measures 60.3 asks for 61 + 2 * 20 = 101 pixels, or 127 with an
    // icon and its gap.
    int width = qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * horizontalPadding(kind_);
    if (!icon().isNull())
        width += kIconSize + kIconGap;
    return {width, kind_ == Kind::Text ? 40 : 50};
}

QSize VaskButton::minimumSizeHint() const
{
    // Lets a layout squeeze the button below its label's width; paintEvent then shortens the text
    // with an ellipsis.
    return {qMin(sizeHint().width(), 64), sizeHint().height()};
}

void VaskButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline's stroke from being cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, kRadius, kRadius);

    const bool enabled = isEnabled();
    const QColor ink = enabled ? content_ : vaskFaded(disabledBase_, 0.38);
    if (kind_ == Kind::Filled) {
        painter.fillPath(shape, enabled ? fill_ : vaskFaded(disabledBase_, 0.12));
    } else if (kind_ == Kind::Outlined) {
        painter.setPen(QPen(enabled ? content_ : vaskFaded(disabledBase_, 0.12), 1.2));
        painter.drawPath(shape);
    }
    // Painted over the fill but before the label, so the tint does not cover the text. A disabled
    // button gets none.
    if (enabled && (isDown() || isHovered())) {
        // The state layer: the label's colour, lightly.
        painter.fillPath(shape, vaskFaded(ink, isDown() ? 0.12 : 0.08));
    }
    if (hasFocus() && enabled) {
        painter.setPen(QPen(vaskFaded(kind_ == Kind::Filled ? fill_ : content_, 0.5), 2));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QFontMetrics metrics(font());
    const bool withIcon = !icon().isNull();
    // Rounded up: the whole-pixel advance can fall short of the text's real width, and the label
    // would then be elided with room to spare.
    const int textWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    // The label gets its full width or what padding and icon leave. A filled button 100 wide with
    // an icon leaves 100 - 40 - 26 = 34.
    const int labelWidth =
        qMin(textWidth, width() - 2 * horizontalPadding(kind_) - (withIcon ? kIconSize + kIconGap : 0));
    const int contentWidth = labelWidth + (withIcon ? kIconSize + kIconGap : 0);
    // Centres icon and label together as one block.
    int x = (width() - contentWidth) / 2;
    if (withIcon) {
        const QPixmap pixmap = vaskTintedIcon(icon(), ink, kIconSize, devicePixelRatioF());
        painter.drawPixmap(QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize), pixmap);
        x += kIconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, labelWidth));
}

VaskCloseButton::VaskCloseButton(QColor color, QWidget* parent)
    : HoverButton(parent)
    , color_(std::move(color))
{
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not give focus here; otherwise the disc that paintEvent draws for focus
    // would stay after the pointer leaves.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // A starting size that the owner may replace, as the update bar does with 32 by 32; the cross
    // stays centred because it is placed from rect().
    setFixedSize(sizeHint());
}

void VaskCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || isDown() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(color_, isDown() ? 0.16 : 0.10));
        painter.drawEllipse(rect());
    }
    // A cross of 14 px inside the 20 px icon box, as the toolkit's close icon draws it.
    const QPointF centre = QRectF(rect()).center();
    const qreal half = 7;
    painter.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}
