/*
 * Draws the icon buttons, rounded cards and text labels that the reader's pages are put together
 * from. Setters store the look and ask for a repaint, and painting works out every position again
 * from those fields and the current size. The button measures its text with the same fonts and
 * gaps when it reports its size and when it paints, so both places must change together. A card
 * turns a left press and a release inside its bounds into a tap, which relies on its labels
 * letting the mouse through.
 */
#include "app/features/reader/reader_card_parts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

// Replaces the ink's alpha instead of multiplying it, so a colour already at 0.5 still comes out
// at exactly `alpha`.
QColor readerInkAt(QColor ink, double alpha)
{
    ink.setAlphaF(static_cast<float>(alpha));
    return ink;
}

QFont readerCardFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

ReaderCardButton::ReaderCardButton(Icon icon, QString label, QString tooltip, QColor color, int iconSize,
                                   std::function<void()> run, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , color_(color)
    , iconSize_(iconSize)
{
    setText(label);
    setToolTip(tooltip);
    setAccessibleName(tooltip.isEmpty() ? label : tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // An empty `run` is allowed; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [run = std::move(run)] {
        if (run)
            run();
    });
}

void ReaderCardButton::setLook(Icon icon, const QString& label, QColor color, bool filled)
{
    icon_ = icon;
    color_ = color;
    filled_ = filled;
    setText(label);
    // Without a tooltip the label doubles as the accessible name and has to follow it. An existing
    // tooltip keeps that role.
    if (toolTip().isEmpty())
        setAccessibleName(label);
    updateGeometry();
    update();
}

void ReaderCardButton::setStacked(bool stacked)
{
    stacked_ = stacked;
    updateGeometry();
    update();
}

void ReaderCardButton::setOutlined(bool outlined)
{
    outlined_ = outlined;
    update();
}

QSize ReaderCardButton::sizeHint() const
{
    const int pad = 6;
    if (stacked_) {
        const QFontMetrics metrics(readerCardFont(12, QFont::Medium));
        return {std::max(iconSize_, metrics.horizontalAdvance(text())) + 4 * pad,
                iconSize_ + 4 + metrics.height() + 3 * pad};
    }
    if (text().isEmpty())
        return {iconSize_ + 2 * pad, iconSize_ + 2 * pad};
    const QFontMetrics metrics(readerCardFont(13, QFont::Medium));
    // With a 20 px icon and a 50 px label the width is 20 + 4 + 50 + 12 = 86. Painting then leaves
    // 86 - 26 - 4 - 6 = 50 px for the text, so nothing is elided at this size.
    return {iconSize_ + 4 + metrics.horizontalAdvance(text()) + 2 * pad,
            std::max(iconSize_, metrics.height()) + 2 * pad};
}

void ReaderCardButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ReaderCardButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ReaderCardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.fillPath(shape, readerInkAt(color_, isDown() ? 0.16 : 0.08));
    }
    if (outlined_) {
        QPainterPath outline;
        // The half pixel of inset puts the 1 px stroke on whole pixels; on the bare edge its outer
        // half would be cut off.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.strokePath(outline, QPen(readerInkAt(color_, 0.35), 1));
    }
    const int pad = 6;
    const QColor shown = isEnabled() ? color_ : readerInkAt(color_, 0.3);
    const auto paintIcon = [&](const QRectF& box) {
        // `filled_` matters to a LineIcon only; a ReaderGlyph is drawn without it.
        if (const auto* line = std::get_if<LineIcon>(&icon_))
            painter.drawPixmap(box.topLeft(), lineIconPixmap(*line, shown, iconSize_, filled_));
        else
            paintReaderGlyph(painter, std::get<ReaderGlyph>(icon_), shown, box);
    };
    if (stacked_) {
        const QFontMetrics metrics(readerCardFont(12, QFont::Medium));
        const qreal top = (height() - iconSize_ - 4 - metrics.height()) / 2.0;
        paintIcon(QRectF((width() - iconSize_) / 2.0, top, iconSize_, iconSize_));
        painter.setFont(readerCardFont(12, QFont::Medium));
        painter.setPen(shown);
        painter.drawText(QRectF(0, top + iconSize_ + 4, width(), metrics.height()), Qt::AlignCenter, text());
        return;
    }
    // An outlined button centres its icon and label; the others start at the left.
    qreal left = pad;
    if (outlined_ && !text().isEmpty()) {
        const QFontMetrics metrics(readerCardFont(13, QFont::Medium));
        // In a 200 px button an 18 px icon and a 60 px label start at (200 - 18 - 4 - 60) / 2 =
        // 59. A label too wide for that starts at the padding and is elided below.
        left = std::max<qreal>(pad, (width() - iconSize_ - 4 - metrics.horizontalAdvance(text())) / 2.0);
    }
    const QRectF box(left, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    paintIcon(box);
    if (!text().isEmpty()) {
        painter.setFont(readerCardFont(13, QFont::Medium));
        painter.setPen(shown);
        const QRectF room(box.right() + 4, 0, width() - box.right() - 4 - pad, height());
        const QString fitted = painter.fontMetrics().elidedText(text(), Qt::ElideRight, qFloor(room.width()));
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft, fitted);
    }
}

ReaderCardFrame::ReaderCardFrame(QColor fill, std::optional<QColor> bar, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
    , bar_(bar)
{}

void ReaderCardFrame::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReaderCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill_);
    if (bar_) {
        // Clipping to the card's shape makes the square bar follow the rounded left corners.
        painter.setClipPath(shape);
        painter.fillRect(QRectF(0, 0, 4, height()), *bar_);
    }
}

void ReaderCardFrame::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a card with a callback arms the tap. Other presses stay unaccepted, so
    // Qt offers them to the parent widget.
    pressed_ = event->button() == Qt::LeftButton && onTap_;
    event->setAccepted(pressed_);
}

void ReaderCardFrame::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback runs, because no member may be touched once the callback has
    // closed the page.
    pressed_ = false;
    if (tapped && onTap_) {
        // The tap may close the page that holds this card.
        const std::function<void()> tap = onTap_;
        tap();
    }
}

QLabel* styledCardLabel(QLabel* label, const QFont& font, const QColor& color)
{
    // Plain text keeps angle brackets in the content from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
