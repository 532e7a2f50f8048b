/*
 * Wraps and paints text by itself, with linesAt() as the one source of lines: heightForWidth()
 * counts them and paintEvent() draws them, so the measured and the painted text agree at the same
 * width. A new text also tells the parent layout that the size may differ, while a new colour only
 * repaints.
 */
#include "account/src/ui/vask_text.h"

#include <QPainter>
#include <QTextLayout>

namespace {

// Wider than any sheet, so the natural width of a line is never cut.
constexpr int kNaturalWidth = 520;

} // namespace

VaskText::VaskText(QString text, QFont font, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , font_(std::move(font))
    , color_(std::move(color))
    , maxLines_(maxLines)
{
    setFont(font_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VaskText::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void VaskText::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QStringList VaskText::linesAt(int width) const
{
    QString text = text_;
    // QTextLayout breaks at the line separator and not at a plain newline, so each newline is
    // swapped for one.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineWidth = qMax(1, width);

    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        // With a limit of 2 this branch is taken once one line is stored; with 0 it is not taken
        // at all. A rest that fits the width gets no ellipsis.
        if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
            // The last line shows the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            lines.append(QFontMetrics(font_).elidedText(rest, Qt::ElideRight, lineWidth));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return lines;
}

int VaskText::heightForWidth(int width) const
{
    // Empty text still takes the height of one line.
    const int count = qMax<qsizetype>(1, linesAt(width).size());
    return count * QFontMetrics(font_).lineSpacing();
}

QSize VaskText::sizeHint() const
{
    QFontMetrics metrics(font_);
    int natural = 0;
    for (const QString& line : text_.split(u'\n'))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    // The spare pixel keeps rounding from wrapping a line that should just fit. A natural width of
    // 300 asks for 301, and one of 700 asks for 520 and wraps.
    const int width = qMin(natural + 1, kNaturalWidth);
    return {width, heightForWidth(width)};
}

QSize VaskText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout narrow the text freely; it then wraps to more lines or is
    // cut.
    return {0, QFontMetrics(font_).lineSpacing()};
}

void VaskText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    const QFontMetrics metrics(font_);
    int y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}
