/*
 * Measures and paints a text limited to a number of lines, with the matches of a query set in bold
 * and colour. lineCount answers from the plain text's width alone, which is cheap enough for
 * sizing list rows, while paint does the real layout. A text that fits is drawn in one go; a
 * longer one takes two passes, first the full lines under a clip and then a separately laid out
 * last line with an ellipsis.
 */
#include "app/features/library/widgets/highlighted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

HighlightedText::HighlightedText(QString text, QString query, QFont font, QColor color, QColor emphasis,
                                 int maxLines)
    : text_(std::move(text))
    , query_(std::move(query))
    , font_(std::move(font))
    , color_(std::move(color))
    , emphasis_(std::move(emphasis))
    , maxLines_(maxLines)
{}

QList<QTextLayout::FormatRange> HighlightedText::emphasisRanges(const QString& text, const QString& query,
                                                                const QTextCharFormat& emphasis)
{
    QList<QTextLayout::FormatRange> ranges;
    const QString needle = query.trimmed();
    if (needle.isEmpty() || text.isEmpty())
        return ranges;
    qsizetype from = 0;
    // The search resumes behind each match, so ranges never overlap: "aa" in "aaa" gives one range
    // at 0 of length 2. The needle is not empty here, so each round moves forward.
    while (from < text.size()) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        ranges.append({int(at), int(needle.size()), emphasis});
        from = at + needle.size();
    }
    return ranges;
}

int HighlightedText::lineCount(qreal width) const
{
    // Zero lines lets callers leave out the space of an empty text altogether.
    if (text_.isEmpty())
        return 0;
    // A text no wider than the box is one line; anything wider wraps and is cut at maxLines.
    const qreal advance = QFontMetricsF(font_).horizontalAdvance(text_);
    return advance <= width ? 1 : std::max(1, maxLines_);
}

qreal HighlightedText::lineHeight() const
{
    return QFontMetricsF(font_).lineSpacing();
}

void HighlightedText::paint(QPainter& painter, const QRectF& box) const
{
    if (text_.isEmpty())
        return;
    QTextCharFormat emphasis;
    emphasis.setForeground(emphasis_);
    QFont bold = font_;
    bold.setWeight(QFont::DemiBold);
    // Only the properties set explicitly on the font are taken over; the rest comes from the
    // layout's font.
    emphasis.setFont(bold, QTextCharFormat::FontPropertiesSpecifiedOnly);

    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(emphasisRanges(text_, query_, emphasis));
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    const QFontMetricsF metrics(font_);
    bool cut = false;
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line beyond the limit serves only to show that text is left over. lastStart keeps
        // pointing at the start of the last permitted line, where the elided tail begins.
        if (lines == maxLines_) {
            // A line once made is drawn with the rest: laid out below the box, where the clip
            // leaves it out, and not at the origin over the first.
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, y));
            cut = true;
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        lastStart = line.textStart();
        y += metrics.lineSpacing();
        ++lines;
    }
    layout.endLayout();

    painter.save();
    painter.setPen(color_);
    if (!cut) {
        layout.draw(&painter, box.topLeft());
        painter.restore();
        return;
    }
    // Every line but the last as laid out; the last holds the rest of the text, elided.
    painter.setClipRect(QRectF(box.left(), box.top(), box.width(), (lines - 1) * metrics.lineSpacing()));
    // With two lines of spacing 16 the clip is 16 high, so only the first line of this layout
    // shows.
    layout.draw(&painter, box.topLeft());
    // The tail lies below the clip and would not appear while it is active.
    painter.setClipping(false);
    const QString rest = text_.mid(lastStart);
    const QString shown = metrics.elidedText(rest, Qt::ElideRight, box.width());
    QTextLayout tail(shown, font_);
    // The ranges are searched again because positions in the shortened string differ from those in
    // the full text; a match broken by the ellipsis is no longer found.
    QList<QTextLayout::FormatRange> ranges = emphasisRanges(shown, query_, emphasis);
    tail.setFormats(ranges);
    tail.beginLayout();
    QTextLine line = tail.createLine();
    // One spare pixel keeps rounding from wrapping the end of a string elided to exactly the box
    // width, as only this one line is created.
    line.setLineWidth(box.width() + 1);
    line.setPosition(QPointF(0, 0));
    tail.endLayout();
    tail.draw(&painter, QPointF(box.left(), box.top() + (lines - 1) * metrics.lineSpacing()));
    painter.restore();
}
