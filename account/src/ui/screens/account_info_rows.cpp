/*
 * Paints the clickable rows of the account pages and the avatar's action sheet. The constructors
 * store the label as the button's text, and the paint methods read it back through text() and
 * place everything by fixed offsets from the left and right edges. Values that can be copied are
 * only shown here: the rows do not touch the clipboard, and the owner connects to clicked. Where
 * there is nothing to copy the button is disabled, which stops both the click and the copy icon.
 */
#include "account/src/ui/screens/account_info_rows.h"

#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QFont rowFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The variant has two alternatives, so once get_if finds no VaskGlyph the std::get below can rely
// on an AccountGlyph. A third glyph set would need its own branch.
void drawRowGlyph(QPainter& painter, const AccountRowGlyph& glyph, const QRectF& box, const QColor& color)
{
    if (const auto* vask = std::get_if<VaskGlyph>(&glyph))
        drawVaskGlyph(painter, *vask, box, color);
    else
        drawAccountGlyph(painter, std::get<AccountGlyph>(glyph), box, color);
}

void paintHover(QPainter& painter, const QWidget* row, bool hovered, const QColor& ink)
{
    // Disabled rows get no tint, so a detail row that cannot be copied does not react to the
    // pointer.
    if (hovered && row->isEnabled())
        painter.fillRect(row->rect(), vaskFaded(ink, 0.05));
}

} // namespace

// The dark variant is the lighter of the two, to stand out from a dark ground.
QColor accountDangerColor(bool dark)
{
    return dark ? QColor(QRgb(0xFFFF9C90)) : QColor(QRgb(0xFFD5483A));
}

AccountActionRow::AccountActionRow(AccountRowGlyph glyph, const QString& label, QWidget* parent)
    : HoverButton(parent)
    , glyph_(glyph)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
}

void AccountActionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    paintHover(painter, this, isHovered(), style.onSurface);
    const QRectF tile(16, (height() - 32) / 2.0, 32, 32);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskAccountTheme().subtleFill(style.dark));
    painter.drawRoundedRect(tile, 9, 9);
    // The inset of 7 on each side leaves 32 - 14 = 18 px for the glyph.
    drawRowGlyph(painter, glyph_, tile.adjusted(7, 7, -7, -7), style.primary);
    painter.setFont(rowFont(15, QFont::DemiBold));
    painter.setPen(style.onSurface);
    // The label box ends at width - 38, 2 px before the chevron: in a 320 px row it runs from 62
    // to 282 and the chevron starts at 284.
    painter.drawText(QRectF(62, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    drawAccountGlyph(painter, AccountGlyph::Chevron, QRectF(width() - 36, (height() - 20) / 2.0, 20, 20),
                     vaskAccountTheme().textTertiary(style.dark));
}

AccountDetailRowButton::AccountDetailRowButton(const QString& label, const QString& value, bool copyable,
                                               QWidget* parent)
    : HoverButton(parent)
    , value_(value)
    , copyable_(copyable)
{
    setText(label);
    setAccessibleName(label);
    setFixedHeight(48);
    // A disabled button emits no clicked, so the flag alone decides whether a tap does anything.
    setEnabled(copyable);
    if (copyable)
        setCursor(Qt::PointingHandCursor);
}

void AccountDetailRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    paintHover(painter, this, isHovered(), style.onSurface);
    painter.setFont(rowFont(12));
    painter.setPen(vaskAccountTheme().textSecondary(style.dark));
    painter.drawText(QRectF(16, 0, 72, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The value starts at 16 + 72 + 8 = 96. In a 320 px row it may reach 276 with a copy icon,
    // giving 180 px, and 304 without one, giving 208 px.
    const qreal valueRight = copyable_ ? width() - 44 : width() - 16;
    QFont valueFont = rowFont(14);
    // The hint guides Qt's choice of a substitute when the requested family is not available; it
    // does not replace a family that is.
    valueFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    painter.setFont(valueFont);
    painter.setPen(style.onSurface);
    const QRectF valueBox(16 + 72 + 8, 0, valueRight - 96, height());
    // Cutting in the middle keeps both the start and the end of a long identifier readable.
    painter.drawText(valueBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(value_, Qt::ElideMiddle, int(valueBox.width())));
    if (copyable_)
        drawAccountGlyph(painter, AccountGlyph::Copy, QRectF(width() - 36, (height() - 18) / 2.0, 18, 18),
                         vaskAccountTheme().textSecondary(style.dark));
}

AccountCopyableText::AccountCopyableText(const QString& value, QWidget* parent)
    : HoverButton(parent)
    , value_(value)
{
    // The dash is only the text on show; value_ stays empty, and the size and paint methods test
    // value_ to leave out the icon.
    setText(value.isEmpty() ? u"—"_s : value);
    setEnabled(!value.isEmpty());
    if (!value.isEmpty()) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"复制"_s);
    }
    setFont(rowFont(12));
    // Ignored lets the layout make the line narrower than its hint, and paintEvent then elides the
    // address. With a stricter policy a long address could widen the whole card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize AccountCopyableText::sizeHint() const
{
    // The extra 20 px hold the 4 px gap and the 14 px icon, with 2 px to spare; paintEvent
    // reserves the same room. Both measure with the font set in the constructor.
    const int width = fontMetrics().horizontalAdvance(text()) + (value_.isEmpty() ? 0 : 20);
    return {width, 20};
}

void AccountCopyableText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const QColor ink = vaskAccountTheme().textSecondary(style.dark);
    painter.setFont(font());
    painter.setPen(ink);
    const int iconRoom = value_.isEmpty() ? 0 : 20;
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - iconRoom);
    // The box is as wide as the elided text, so the icon follows the last character and does not
    // sit at the right edge.
    const QRectF textBox(0, 0, painter.fontMetrics().horizontalAdvance(shown), height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!value_.isEmpty())
        drawAccountGlyph(painter, AccountGlyph::Copy,
                         QRectF(textBox.right() + 4, (height() - 14) / 2.0, 14, 14),
                         isHovered() ? style.primary : ink);
}

AccountSheetRow::AccountSheetRow(AccountRowGlyph glyph, const QString& label, std::optional<QColor> color,
                                 QWidget* parent)
    : HoverButton(parent)
    , glyph_(glyph)
    , color_(color)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Only a minimum, so a layout may make the row taller; paintEvent centres glyph and label on
    // the actual height.
    setMinimumHeight(52);
}

void AccountSheetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    if (isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(style.onSurface, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    // One ink colours glyph and label alike; a row made without a colour follows the current
    // style.
    const QColor ink = color_.value_or(style.onSurface);
    drawRowGlyph(painter, glyph_, QRectF(14, (height() - 22) / 2.0, 22, 22), ink);
    painter.setFont(rowFont(16, QFont::Medium));
    painter.setPen(ink);
    painter.drawText(QRectF(50, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
