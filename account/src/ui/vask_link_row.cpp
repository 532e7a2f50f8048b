/*
 * Paints one clickable row and acts when the left button is released inside it. An opener set by
 * the owner takes precedence over the address, which is then not used at all.
 */
#include "account/src/ui/vask_link_row.h"

#include "account/src/ui/browser/tovani_browser.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

VaskLinkRow::VaskLinkRow(VaskGlyph glyph, QString label, QString url, VaskLinkRowLook look, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , label_(std::move(label))
    , url_(std::move(url))
    , look_(std::move(look))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
    setFont(look_.font);
    setFixedHeight(look_.height);
}

void VaskLinkRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget where the button went down, so dragging off the row
    // before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (open_)
        open_();
    else if (!url_.trimmed().isEmpty())
        TovaniBrowser::open(this, url_, label_);
}

void VaskLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool filled = look_.fill.alpha() > 0;
    if (filled) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, look_.fill);
    }
    const int inset = filled ? 16 : 4;
    drawVaskGlyph(painter, glyph_, QRectF(inset, (height() - 20) / 2.0, 20, 20), look_.glyph);
    painter.setPen(look_.ink);
    // The text starts 10 px after the 20 px glyph. The 40 px kept free on the right cover the
    // mark, which needs 16 + 20 = 36 in a filled row and 24 in a bare one.
    painter.drawText(rect().adjusted(inset + 30, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, label_);
    drawVaskGlyph(painter, VaskGlyph::OpenInNew, QRectF(width() - inset - 20, (height() - 20) / 2.0, 20, 20),
                  look_.marker);
}
