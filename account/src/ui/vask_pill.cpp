/*
 * Sizes a label to its text plus padding and paints it as a filled shape with the text centred on
 * it.
 */
#include "account/src/ui/vask_pill.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

VaskPill::VaskPill(QString text, QColor ink, QColor fill, QFont font, QSize padding, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , ink_(std::move(ink))
    , fill_(std::move(fill))
    , padding_(padding)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VaskPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Padding counts on both sides: a text 30 wide with a padding width of 8 gives 30 + 16 = 46.
    return {metrics.horizontalAdvance(text_) + 2 * padding_.width(),
            metrics.height() + 2 * padding_.height()};
}

void VaskPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half the height as radius turns the short sides into half circles.
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(shape, fill_);
    painter.setPen(ink_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}
