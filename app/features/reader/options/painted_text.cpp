/*
 * Paints one line of text from values fixed at construction, with the fit mode steering both the
 * layout and the painting. Eliding is worked out at each paint, so it follows the current width.
 */
#include "app/features/reader/options/painted_text.h"

#include <QFontMetrics>
#include <QPainter>

PaintedText::PaintedText(QString text, QFont font, QColor color, Qt::Alignment alignment, Fit fit,
                         QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , font_(std::move(font))
    , color_(std::move(color))
    , alignment_(alignment)
    , fit_(fit)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
    if (fit_ == Fit::Elide) {
        setMinimumWidth(0);
        // Ignored makes a layout disregard the hint's width, so long text cannot widen its parent.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font_).height() + 4);
    }
}

QSize PaintedText::sizeHint() const
{
    if (fit_ == Fit::Elide)
        return QWidget::sizeHint();
    const QFontMetrics metrics(font_);
    // The 4 extra pixels leave a small margin around the measured text.
    return {metrics.horizontalAdvance(text_) + 4, metrics.height() + 4};
}

void PaintedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    const QString shown =
        fit_ == Fit::Elide ? QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width()) : text_;
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::TextSingleLine), shown);
}
