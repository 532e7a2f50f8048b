/*
 * Measures and paints one article row, which a list must size before it draws it. heightFor and
 * heightForLines add up the same paddings, gaps and rounded line heights that paint steps through
 * with its running y, so a change to one has to be made in the other or rows overlap or leave
 * holes. Both wrap text at the width left after the paddings and the optional selection mark.
 * paint draws the mark, title and excerpt from the top down, then leaves the bottom row to
 * paintMeta, which places the right-hand marks first and fills in from the left.
 */
#include "app/features/library/widgets/article_card.h"

#include "app/features/library/reading_statistics.h"
#include "app/features/library/widgets/highlighted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// kExcerptGap and kMetaGap are added by both heightForLines and paint, so changing them here keeps
// measuring and drawing in step.
constexpr int kExcerptGap = 6;
constexpr int kMetaGap = 10;
constexpr int kMarkGap = 12;
constexpr int kDotGap = 8;
constexpr int kRing = 14;
constexpr int kHeart = 13;

// Sizes are in pixels, so the metrics do not follow the screen's logical DPI. A spacing of 0
// leaves the font's own letter spacing untouched.
QFont cardFont(int pixelSize, QFont::Weight weight, qreal spacing = 0)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Two mirrored curves run from the bottom tip, at 92% of the height, to the notch at 28% and back.
// The factors are relative to the box, so the shape scales with it. fillPath takes the colour
// directly and leaves the painter's pen and brush as they were.
void paintHeart(QPainter& painter, const QRectF& box, const QColor& color)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath heart;
    heart.moveTo(box.left() + w / 2, box.top() + h * 0.92);
    heart.cubicTo(box.left() - w * 0.05, box.top() + h * 0.52, box.left() + w * 0.12, box.top() - h * 0.05,
                  box.left() + w / 2, box.top() + h * 0.28);
    heart.cubicTo(box.left() + w * 0.88, box.top() - h * 0.05, box.left() + w * 1.05, box.top() + h * 0.52,
                  box.left() + w / 2, box.top() + h * 0.92);
    painter.fillPath(heart, color);
}

} // namespace

ArticleCard::ArticleCard(ArticleCardInputs inputs, const PaperThemeData& colors)
    : inputs_(std::move(inputs))
    , colors_(colors)
    , titleFont_(cardFont(16, QFont::DemiBold, -0.2))
    , excerptFont_(cardFont(12, QFont::Normal))
    , labelFont_(cardFont(11, QFont::Medium))
    , metaFont_(cardFont(12, QFont::Normal))
{}

// A replacing excerpt wins even when it is an empty string; the card then has no excerpt line at
// all.
QString ArticleCard::shownExcerpt() const
{
    return inputs_.excerpt.value_or(inputs_.article.excerpt);
}

std::optional<double> ArticleCard::progressRing() const
{
    switch (inputs_.article.status) {
    case ArticleStatus::Read:
        return std::nullopt;
    case ArticleStatus::Unread:
        return 0.0;
    case ArticleStatus::Reading:
        break;
    }
    // Only an article being read gets here. Stored progress outside the range is pulled in, so 1.2
    // becomes a full ring and -0.1 an empty one.
    return std::clamp(inputs_.article.readProgress, 0.0, 1.0);
}

// With rect.left() at 0 the text starts at 16, or at 16 + 22 + 12 = 50 in selection mode.
int ArticleCard::contentLeft(const QRect& rect) const
{
    return rect.left() + kPaddingX + (inputs_.selectionMode ? kSelectionMark + kMarkGap : 0);
}

// Has to take off exactly what contentLeft adds plus the right padding: a 360 wide row leaves 328
// for text, or 294 in selection mode.
int ArticleCard::textWidth(int width) const
{
    return width - 2 * kPaddingX - (inputs_.selectionMode ? kSelectionMark + kMarkGap : 0);
}

int ArticleCard::heightFor(int width) const
{
    const qreal wrap = textWidth(width);
    // Query and colours stay empty because lineCount looks only at the text, its font and the
    // width.
    const HighlightedText title(inputs_.article.title, {}, titleFont_, {}, {});
    const HighlightedText excerpt(shownExcerpt(), {}, excerptFont_, {}, {});
    return heightForLines(title.lineCount(wrap), excerpt.lineCount(wrap));
}

int ArticleCard::heightForLines(int titleLines, int excerptLines) const
{
    // Each line is rounded up before multiplying, as paint does. A line spacing of 19 gives 20.9,
    // hence 21 a line and 42 for two; rounding the sum instead would drift from the drawn
    // positions.
    qreal height = kPaddingY * 2 + titleLines * std::ceil(QFontMetricsF(titleFont_).lineSpacing() * 1.1);
    // An empty excerpt counts 0 lines and so takes no gap either, matching the isEmpty test in
    // paint.
    if (excerptLines > 0)
        height += kExcerptGap + excerptLines * std::ceil(QFontMetricsF(excerptFont_).lineSpacing() * 1.15);
    // The ring's 14 pixels are the least height of the bottom row, whatever the font.
    height += kMetaGap + std::max<qreal>(QFontMetricsF(metaFont_).height(), kRing);
    return int(std::ceil(height));
}

void ArticleCard::paint(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Opacity applies to everything drawn from here on, the selection mark and the bottom row
    // included, until restore().
    if (pendingContent())
        painter.setOpacity(kPendingOpacity);

    const int left = contentLeft(rect);
    // The same width heightFor lays the text out in.
    const qreal width = rect.left() + rect.width() - kPaddingX - left;
    if (inputs_.selectionMode) {
        const QRectF mark(rect.left() + kPaddingX, rect.center().y() - kSelectionMark / 2.0, kSelectionMark,
                          kSelectionMark);
        // The inset keeps the 1.6 wide outline, which is centred on the circle's edge, inside the
        // 22 pixel mark.
        const QRectF circle = mark.adjusted(1.5, 1.5, -1.5, -1.5);
        if (inputs_.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors_.accent);
            painter.drawEllipse(circle);
            QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            const QPointF c = circle.center();
            painter.drawPolyline(
                QList<QPointF>{c + QPointF(-4.5, 0.2), c + QPointF(-1.2, 3.4), c + QPointF(4.8, -3)});
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colors_.border, 1.6));
            painter.drawEllipse(circle);
        }
    }

    qreal y = rect.top() + kPaddingY;
    const HighlightedText title(inputs_.article.title, inputs_.query, titleFont_, colors_.text,
                                colors_.accent);
    const qreal titleLine = std::ceil(title.lineHeight() * 1.1);
    const int titleLines = title.lineCount(width);
    // HighlightedText steps its lines by the plain line spacing, so the extra tenth reserved here
    // gathers below the title.
    title.paint(painter, QRectF(left, y, width, titleLines * titleLine));
    y += titleLines * titleLine;

    const QString excerptText = shownExcerpt();
    if (!excerptText.isEmpty()) {
        y += kExcerptGap;
        const HighlightedText excerpt(excerptText, inputs_.query, excerptFont_, colors_.muted,
                                      colors_.accent);
        const qreal excerptLine = std::ceil(excerpt.lineHeight() * 1.15);
        const int lines = excerpt.lineCount(width);
        excerpt.paint(painter, QRectF(left, y, width, lines * excerptLine));
        y += lines * excerptLine;
    }
    y += kMetaGap;
    paintMeta(painter, QRectF(left, y, width, std::max<qreal>(QFontMetricsF(metaFont_).height(), kRing)));
    painter.restore();
}

void ArticleCard::paintMeta(QPainter& painter, const QRectF& row) const
{
    const Article& article = inputs_.article;
    qreal x = row.left();
    // Draws at x and moves x past the text, so consecutive calls line up from left to right. The
    // box is one pixel wider than measured, so that rounding does not make it too narrow for its
    // text.
    const auto text = [&](const QString& shown, const QFont& font, const QColor& color, qreal maxWidth = -1) {
        const QFontMetricsF metrics(font);
        QString drawn = maxWidth > 0 ? metrics.elidedText(shown, Qt::ElideRight, maxWidth) : shown;
        painter.setFont(font);
        painter.setPen(color);
        const qreal w = metrics.horizontalAdvance(drawn);
        painter.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignVCenter | Qt::AlignLeft, drawn);
        x += w;
        return w;
    };
    const auto dot = [&] {
        x += kDotGap;
        text(u"·"_s, metaFont_, colors_.muted);
        x += kDotGap;
    };

    // Right end first, so the left side knows where to stop.
    qreal right = row.right();
    if (article.starred) {
        paintHeart(painter, QRectF(right - kHeart, row.center().y() - kHeart / 2.0, kHeart, kHeart),
                   kStarColor);
        right -= kHeart + 6;
    }
    // A read article has no value, so it draws no ring and takes no room for one; an unread one
    // has 0 and shows the bare track.
    if (const std::optional<double> value = progressRing()) {
        const QRectF ring(right - kRing, row.center().y() - kRing / 2.0, kRing, kRing);
        // The 2 pixel pen is centred on the arc, so an inset of 1 makes the stroke end exactly at
        // the 14 pixel box.
        const QRectF arc = ring.adjusted(1, 1, -1, -1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors_.border, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(arc);
        if (*value > 0) {
            painter.setPen(QPen(colors_.accent, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. 90 * 16 starts at the top and the negative span runs clockwise: 0.25 gives
            // -1440, a quarter turn.
            painter.drawArc(arc, 90 * 16, -int(std::round(*value * 360 * 16)));
        }
        right -= kRing;
    }
    if (pendingContent()) {
        const QString badge = u"待补正文"_s;
        const QFontMetricsF metrics(labelFont_);
        const qreal w = metrics.horizontalAdvance(badge) + 8;
        right -= 8;
        const QRectF box(right - w, row.center().y() - metrics.height() / 2 - 1, w, metrics.height() + 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors_.border, 1));
        painter.drawRoundedRect(box, 3, 3);
        painter.setFont(labelFont_);
        painter.setPen(colors_.muted);
        painter.drawText(box, Qt::AlignCenter, badge);
        // From here on the collection tag has to end before the badge instead of the ring.
        right = box.left();
    }

    text(article.source.label(), labelFont_, colors_.muted);
    dot();
    text(ReadingStatistics::localDayKey(article.savedAt), metaFont_, colors_.muted);
    if (inputs_.collectionName && !inputs_.collectionName->isEmpty()) {
        dot();
        const QFontMetricsF metrics(labelFont_);
        // The tag gets the room up to 8 pixels before the right-hand marks, at most kTagMaxWidth.
        // With right at 300 and x at 230 that is 62, of which 8 are the tag's side padding and 54
        // are left for the elided name.
        const qreal room = std::min<qreal>(kTagMaxWidth, right - 8 - x);
        if (room > 12) {
            const QString name = metrics.elidedText(*inputs_.collectionName, Qt::ElideRight, room - 8);
            const qreal w = metrics.horizontalAdvance(name) + 8;
            QColor fill = colors_.panel;
            fill.setAlphaF(0.7);
            const QRectF tag(x, row.center().y() - metrics.height() / 2 - 1, w, metrics.height() + 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(tag, 4, 4);
            painter.setFont(labelFont_);
            painter.setPen(colors_.muted);
            painter.drawText(tag, Qt::AlignCenter, name);
            x += w;
        }
    }
    if (inputs_.matchLabel) {
        dot();
        text(*inputs_.matchLabel, labelFont_, colors_.accent);
    }
}
