/*
 * Implements a menu row as a button that draws its own icon and text. The constructor settles the
 * style and the content colour, and sizing and painting both work from them. sizeHint and
 * paintEvent each add up the text height from the same fonts and gaps, so a change to one must be
 * made in the other.
 */
#include "account/src/ui/vask_menu_row.h"

#include "account/src/lifecycle/error_routing.h"
#include "account/src/ui/vask_buttons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPadding = 12;
constexpr int kIconSize = 22;
constexpr int kIconGap = 14;
constexpr int kLineGap = 2;

} // namespace

// content_ takes its colour from style_, so style_ has to stay declared before it in the class.
VaskMenuRow::VaskMenuRow(QIcon icon, QString label, std::optional<QString> subtitle,
                         std::function<void()> onTap, bool danger, QWidget* parent)
    : HoverButton(parent)
    , style_(VaskStyle::of(parent))
    , label_(std::move(label))
    , subtitle_(std::move(subtitle))
    , danger_(danger)
    , content_(danger ? style_.error : style_.onSurface)
{
    setIcon(icon);
    setText(label_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback nothing is connected, yet the row still takes focus and shows hover.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, guardedSlot(std::move(onTap)));
}

QSize VaskMenuRow::sizeHint() const
{
    const QFontMetrics label(style_.bodyLarge());
    int textHeight = label.lineSpacing();
    int width = label.horizontalAdvance(label_);
    if (subtitle_) {
        const QFontMetrics small(style_.bodySmall());
        textHeight += kLineGap + small.lineSpacing();
        width = qMax(width, small.horizontalAdvance(*subtitle_));
    }
    // With line heights of 20 and 16 the text takes 20 + 2 + 16 = 38 and the row 62; without a
    // subtitle the 22 px icon decides and the row is 46.
    return {kIconSize + kIconGap + width, 2 * kPadding + qMax(kIconSize, textHeight)};
}

QSize VaskMenuRow::minimumSizeHint() const
{
    // Leaves 48 px for text; paintEvent elides whatever does not fit.
    return {kIconSize + kIconGap + 48, sizeHint().height()};
}

void VaskMenuRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus gets the same tint as hover, and a press a stronger one that wins over both.
    if (isDown() || isHovered() || hasFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, vaskFaded(content_, isDown() ? 0.12 : 0.06));
    }

    const int iconTop = (height() - kIconSize) / 2;
    if (!icon().isNull())
        painter.drawPixmap(QRect(0, iconTop, kIconSize, kIconSize),
                           vaskTintedIcon(icon(), content_, kIconSize, devicePixelRatioF()));

    // Text starts at 22 + 14 = 36 even without an icon, so labels line up between rows. The clamp
    // below keeps the width from going negative in a narrower row.
    const int x = kIconSize + kIconGap;
    const int textWidth = qMax(0, width() - x);
    const QFont labelFont = style_.bodyLarge();
    const QFont smallFont = style_.bodySmall();
    const QFontMetrics label(labelFont);
    const QFontMetrics small(smallFont);
    const int textHeight = label.lineSpacing() + (subtitle_ ? kLineGap + small.lineSpacing() : 0);
    int y = (height() - textHeight) / 2;
    painter.setFont(labelFont);
    painter.setPen(content_);
    painter.drawText(QRect(x, y, textWidth, label.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     label.elidedText(label_, Qt::ElideRight, textWidth));
    if (subtitle_) {
        y += label.lineSpacing() + kLineGap;
        painter.setFont(smallFont);
        painter.setPen(style_.onSurfaceVariant);
        painter.drawText(QRect(x, y, textWidth, small.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         small.elidedText(*subtitle_, Qt::ElideRight, textWidth));
    }
}
