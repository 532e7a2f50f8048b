/*
 * Turns the data of a share card into a list of placed drawing pieces, then paints that list on a
 * painter or, band by band, into a PNG. The builder walks down the card with a running y_, and
 * each section adds what it laid out to the layout's pieces and texts and moves y_ past it. Pieces
 * paint in list order, so a background needs a place before its text although its height is known
 * only after it; such a slot is reserved first and filled in later. Once built, the layout is only
 * read, so each band sees the same geometry.
 */
#include "app/features/reader/share/article_share_card.h"

#include "app/core/theme/app_theme.h"
#include "app/features/reader/share/png_strip_writer.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

QStringList extractShareParagraphs(const QString& markdown)
{
    if (markdown.trimmed().isEmpty())
        return {};
    static const QRegularExpression blankLines(u"\n{2,}"_s);
    // The class includes line breaks and repeats, so a whole run of marks goes at once: "> - 引文"
    // becomes "引文". Marks further inside the piece stay as they are.
    static const QRegularExpression leadingMarks(u"^[#*>\\-\\s]+"_s);
    QStringList paragraphs;
    for (QString piece : markdown.split(blankLines)) {
        piece.remove(leadingMarks);
        piece = piece.trimmed();
        // Tested after the marks are gone, so an image inside a quote or a list ("> ![a](b)") is
        // left out too.
        if (!piece.isEmpty() && !piece.startsWith(u"!["))
            paragraphs.append(piece);
    }
    return paragraphs;
}

namespace {

struct ShareTextStyle {
    qreal size = 14;
    QFont::Weight weight = QFont::Normal;
    qreal letterSpacing = 0;
    // Line height as a multiple of the size; 0 keeps the font's own.
    qreal lineHeight = 0;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Glyph sizes are rounded to whole pixels while line boxes use the unrounded size: body text of
// 14.5 is drawn at 15 pixels, but its lines are 14.5 × 1.75 = 25.375 apart.
QFont shareCardFont(const ShareTextStyle& style)
{
    QFont font = AppTheme::font();
    // Pixel sizes keep the card the same on every screen.
    font.setPixelSize(qMax(1, qRound(style.size)));
    font.setWeight(style.weight);
    font.setItalic(style.italic);
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

QString shareDateText(const QDateTime& at)
{
    // The day is taken in local time, so an article saved late in the evening in UTC can show the
    // next day. The fifth of March 2024 gives "2024.03.05".
    const QDate day = at.toLocalTime().date();
    return QString::number(day.year()) + u'.' + u"%1"_s.arg(day.month(), 2, 10, QChar(u'0')) + u'.' +
           u"%1"_s.arg(day.day(), 2, 10, QChar(u'0'));
}

QColor shareFaded(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

// Lays the card out top to bottom, one piece at a time, each with the place it covers.
class ShareCardBuilder {
public:
    static constexpr qreal kBorder = 1;
    static constexpr qreal kSide = 22;
    static constexpr qreal kTop = 24;
    static constexpr qreal kBottom = 24;

    // The content column starts at 1 + 22 = 23 and is 360 - 2 × 23 = 314 wide; every section
    // measures from these two. The card and the layout are held by reference and must outlive the
    // builder.
    ShareCardBuilder(const ArticleShareCard& card, ShareCardLayout& layout)
        : card_(card)
        , palette_(shareCardPalette(card.theme))
        , layout_(layout)
        , left_(kBorder + kSide)
        , width_(ArticleShareCard::kWidth - 2 * (kBorder + kSide))
    {}

    void build()
    {
        // An index is kept, not a reference, because later pushes can move the vector's elements.
        // The frame takes the first slot so that everything else paints over it.
        const std::size_t frameIndex = layout_.pieces_.size();
        layout_.pieces_.push_back({}); // the frame, filled in once the height is known
        y_ = kBorder + kTop;
        header();
        y_ += 16;
        divider();
        y_ += 18;
        content();
        if (card_.includeNotes && !card_.articleNotes.isEmpty()) {
            y_ += 20;
            epilogue();
        }
        y_ += 26;
        divider();
        y_ += 18;
        footer();
        y_ += kBottom + kBorder;
        // The height is final only here, after the bottom padding and border. The frame below
        // needs it, and so do the preview's size and the image's.
        layout_.height_ = y_;

        // The outline is pulled in by 0.5, half its width of 1, so the stroke stays inside the
        // card's edge and is not cut in half by the image's border.
        const QRectF frame(0, 0, ArticleShareCard::kWidth, y_);
        const ShareCardPalette palette = palette_;
        layout_.pieces_[frameIndex] = {frame, [frame, palette](QPainter& painter) {
                                           QPainterPath shape;
                                           shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
                                           painter.fillPath(shape, palette.background);
                                           painter.strokePath(shape, QPen(palette.border, kBorder));
                                       }};
    }

private:
    // A text wrapped at `width` with its top at `top`; returns its height.
    qreal text(const QString& content, const ShareTextStyle& style, const QColor& color, qreal x, qreal top,
               qreal width)
    {
        // QTextLayout breaks at the line separator character and not at "\n", so single line
        // breaks are swapped before layout. The layout can't be copied but std::function needs a
        // copyable closure, hence the shared pointer.
        auto laid = std::make_shared<QTextLayout>(QString(content).replace(u'\n', QChar::LineSeparator),
                                                  shareCardFont(style));
        QTextOption option(style.alignment);
        // Breaks between words where it can and inside a word otherwise, so a long link can't run
        // out of the column.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laid->setTextOption(option);
        const qreal lineBox = style.lineHeight > 0 ? style.size * style.lineHeight : 0;
        qreal height = 0;
        laid->beginLayout();
        for (QTextLine line = laid->createLine(); line.isValid(); line = laid->createLine()) {
            // The width must be set before the height is read and before the next line is created,
            // since it decides how much text this line takes.
            line.setLineWidth(width);
            const qreal box = lineBox > 0 ? lineBox : line.height();
            // Centres the font's line in its box. At size 14 and a multiple of 1.6 the box is
            // 22.4; a font line of 18 then sits 2.2 below the box's top, and the next box starts
            // 22.4 further down.
            line.setPosition(QPointF(0, height + (box - line.height()) / 2));
            height += box;
        }
        laid->endLayout();
        // Keeps the text as it was passed in, with its "\n", not the form with line separators
        // used for layout.
        layout_.texts_.append(content);
        const QPointF origin(x, top);
        add(QRectF(x, top, width, height), [laid, origin, color](QPainter& painter) {
            painter.setPen(color);
            laid->draw(&painter, origin);
        });
        return height;
    }

    // The natural width of a one-line text.
    static qreal textWidth(const QString& content, const ShareTextStyle& style)
    {
        // Lays every character on a single line without wrapping and rounds the width up, so a
        // position or a column derived from it is not a fraction too narrow.
        QTextLayout laid(content, shareCardFont(style));
        laid.beginLayout();
        QTextLine line = laid.createLine();
        line.setNumColumns(int(content.size()));
        laid.endLayout();
        return std::ceil(line.naturalTextWidth());
    }

    // The bounds must cover all that the closure draws, because paint() skips a piece whose bounds
    // miss the exposed area. Too small a rectangle would leave parts missing at the seams between
    // image bands.
    void add(const QRectF& bounds, std::function<void(QPainter&)> draw)
    {
        layout_.pieces_.push_back({bounds, std::move(draw)});
    }

    void box(const QRectF& area, qreal radius, const QColor& fill, const QColor& edge, qreal edgeWidth)
    {
        add(area, [area, radius, fill, edge, edgeWidth](QPainter& painter) {
            QPainterPath shape;
            const qreal inset = edgeWidth / 2;
            shape.addRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
            painter.fillPath(shape, fill);
            if (edgeWidth > 0)
                painter.strokePath(shape, QPen(edge, edgeWidth));
        });
    }

    void divider()
    {
        const QRectF line(left_, y_, width_, 0.6);
        const QColor color = palette_.border;
        add(line, [line, color](QPainter& painter) { painter.fillRect(line, color); });
        // Moves y_ past the line itself, so the gaps that build() adds on both sides are clear
        // space.
        y_ += 0.6;
    }

    void header()
    {
        const ShareTextStyle source{.size = 12, .weight = QFont::DemiBold, .letterSpacing = 0.2};
        const QString label = card_.article.source.label();
        const qreal sourceHeight = text(label, source, palette_.accent, left_, y_, width_);
        // The date stands on the same row, 8 after the label: a label 40 wide puts it at 23 + 40 +
        // 8 = 71 and leaves 266 for it. The width is held at 0 when a long label uses up the row.
        const qreal dateLeft = left_ + textWidth(label, source) + 8;
        const ShareTextStyle date{.size = 11.5};
        const qreal dateHeight =
            text(u"· "_s + shareDateText(card_.article.savedAt), date, palette_.secondary, dateLeft, y_,
                 qMax<qreal>(0, left_ + width_ - dateLeft));
        // Both texts were laid at the same y_, so the row advances once, by the taller of the two.
        y_ += qMax(sourceHeight, dateHeight) + 12;

        const QString title = card_.article.title.isEmpty() ? u"无标题"_s : card_.article.title;
        // text() leaves y_ alone: the call places the title at the current position, and the
        // returned height then moves y_ below it. The other sections use the same pattern.
        y_ += text(title, {.size = 20, .weight = QFont::Bold, .letterSpacing = -0.2, .lineHeight = 1.4},
                   palette_.text, left_, y_, width_);
        if (!card_.article.author.isEmpty()) {
            y_ += 6;
            y_ += text(card_.article.author, {.size = 13, .weight = QFont::Medium}, palette_.secondary, left_,
                       y_, width_);
        }
    }

    void content()
    {
        // A digest with highlights shows those and none of the article's text. A digest without
        // any falls through to the first paragraphs, and the full format shows them all.
        if (card_.isDigest && !card_.highlights.isEmpty()) {
            digest();
            return;
        }
        QStringList paragraphs = extractShareParagraphs(card_.markdown);
        // With the limit of 5, an article of 5 paragraphs is shown whole without dots; one of 6
        // shows 5 and then the dots. The full format is never cut.
        const bool cut = card_.isDigest && paragraphs.size() > ArticleShareCard::kDigestParagraphLimit;
        if (cut)
            paragraphs = paragraphs.mid(0, ArticleShareCard::kDigestParagraphLimit);
        for (const QString& paragraph : paragraphs) {
            y_ += text(paragraph, {.size = 14.5, .letterSpacing = 0.15, .lineHeight = 1.75}, palette_.text,
                       left_, y_, width_);
            y_ += 14;
        }
        if (cut) {
            y_ += 4;
            y_ += text(u"· · ·"_s, {.size = 14, .letterSpacing = 3, .alignment = Qt::AlignHCenter},
                       shareFaded(palette_.secondary, 0.6), left_, y_, width_);
            y_ += 4;
        }
    }

    void sectionMark(qreal height)
    {
        // Centres a bar of 12 on the heading: with a heading 18 tall it starts 3 below y_. It
        // reads y_, so it has to be called before the caller moves past the heading.
        const QRectF bar(left_, y_ + (height - 12) / 2, 3, 12);
        const QColor accent = palette_.accent;
        add(bar, [bar, accent](QPainter& painter) { painter.fillRect(bar, accent); });
    }

    void digest()
    {
        const ShareTextStyle heading{.size = 12.5, .weight = QFont::DemiBold, .letterSpacing = 0.4};
        const QString label = u"精读划线 (%1)"_s.arg(card_.highlights.size());
        // The indent of 9 leaves room for the bar of 3 and a gap of 6. The heading is laid out
        // first because the bar needs its height.
        const qreal height = text(label, heading, palette_.secondary, left_ + 9, y_, width_ - 9);
        sectionMark(height);
        y_ += height + 12;
        for (const Highlight& highlight : card_.highlights)
            highlightBox(highlight);
    }

    void highlightBox(const Highlight& highlight)
    {
        constexpr qreal inner = 12;
        // Reserves the slot for the box's background ahead of the quote and the thoughts, which
        // are listed after it and so paint over it.
        const std::size_t boxIndex = layout_.pieces_.size();
        layout_.pieces_.push_back({});
        const qreal top = y_;
        y_ += inner;
        const qreal textLeft = left_ + inner;
        const qreal textWidth = width_ - 2 * inner;
        y_ += text(u"“"_s + highlight.quote + u"”"_s, {.size = 14, .lineHeight = 1.6, .italic = true},
                   palette_.text, textLeft, y_, textWidth);
        // The notes switch removes the thoughts under a quote but not the quote. The text column
        // here is 314 - 24 = 290 wide and starts 12 inside the box.
        if (card_.includeNotes && !highlight.notes.isEmpty()) {
            y_ += 8;
            for (const HighlightNote& note : highlight.notes) {
                // A blank thought adds neither a box nor its gap of 4.
                if (note.content.trimmed().isEmpty())
                    continue;
                y_ += 4;
                // Moves y_ itself, unlike text(), so nothing is added for it here.
                thoughtBox(note.content, textLeft, textWidth);
            }
        }
        y_ += inner;
        const QRectF area(left_, top, width_, y_ - top);
        const ShareCardPalette palette = palette_;
        // The closure takes copies of the area and the palette, as it runs long after this builder
        // is gone.
        layout_.pieces_[boxIndex] = {area, [area, palette](QPainter& painter) {
                                         QPainterPath shape;
                                         shape.addRoundedRect(area.adjusted(0.4, 0.4, -0.4, -0.4), 10, 10);
                                         painter.fillPath(shape, palette.highlightFill);
                                         painter.strokePath(shape, QPen(palette.border, 0.8));
                                     }};
        y_ += 14;
    }

    void thoughtBox(const QString& content, qreal x, qreal width)
    {
        const std::size_t boxIndex = layout_.pieces_.size();
        layout_.pieces_.push_back({});
        const qreal top = y_;
        // The left side holds the accent stripe of 2 and a padding of 10, the right side another
        // 10, which makes the 22 taken off: a box of 290 leaves 268 for the text. The 12 added to
        // the height below is 6 above and 6 below.
        const qreal height = text(content, {.size = 12.5, .lineHeight = 1.5}, palette_.thoughtText,
                                  x + 2 + 10, top + 6, width - 22);
        y_ += height + 12;
        const QRectF area(x, top, width, y_ - top);
        const QColor fill = palette_.thoughtFill;
        const QColor accent = palette_.accent;
        layout_.pieces_[boxIndex] = {area, [area, fill, accent](QPainter& painter) {
                                         QPainterPath shape;
                                         shape.addRoundedRect(area, 6, 6);
                                         painter.save();
                                         // The clip gives the square stripe the box's rounded
                                         // corners. It is undone by the restore, or the following
                                         // pieces would be clipped as well.
                                         painter.setClipPath(shape);
                                         painter.fillRect(area, fill);
                                         painter.fillRect(QRectF(area.left(), area.top(), 2, area.height()),
                                                          accent);
                                         painter.restore();
                                     }};
    }

    // A rounded accent tag holding the first letter of the product's name.
    void letterTag(const QRectF& area, qreal radius, qreal size, QFont::Weight weight, bool shadow)
    {
        const QColor accent = palette_.accent;
        QFont font = shareCardFont({.size = size, .weight = weight});
        // The bounds reach past the tag because the shadow does: the sixth ring grows by 6 and
        // sits 2 lower, so it ends 6 beyond the sides and 8 below.
        add(area.adjusted(-6, -6, 6, 8), [area, radius, accent, font, shadow](QPainter& painter) {
            if (shadow) {
                // A soft shadow of the accent, two down: rings fading outwards.
                for (int ring = 6; ring >= 1; --ring) {
                    QPainterPath halo;
                    halo.addRoundedRect(area.translated(0, 2).adjusted(-ring, -ring, ring, ring),
                                        radius + ring, radius + ring);
                    // The rings overlap, so the tint builds up inwards, from about 0.04 where a
                    // single ring lies to about 0.23 where all six do.
                    painter.fillPath(halo, shareFaded(accent, 0.25 / 6));
                }
            }
            QPainterPath shape;
            shape.addRoundedRect(area, radius, radius);
            painter.fillPath(shape, accent);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(area, Qt::AlignCenter, u"L"_s);
        });
        layout_.texts_.append(u"L"_s);
    }

    void epilogue()
    {
        const ShareTextStyle heading{.size = 12.5, .weight = QFont::Bold};
        const qreal headingHeight = 18;
        // The tag of 14 is centred in a fixed heading height of 18, so 2 down. The heading's text
        // starts at 20, after the tag and a gap of 6, and y_ moves by the fixed height rather than
        // the text's.
        letterTag(QRectF(left_, y_ + (headingHeight - 14) / 2, 14, 14), 3, 9, QFont::Bold, false);
        text(u"读后记 (%1)"_s.arg(card_.articleNotes.size()), heading, palette_.accent, left_ + 20, y_,
             width_ - 20);
        y_ += headingHeight + 10;
        for (const ArticleNote& note : card_.articleNotes) {
            constexpr qreal inner = 12;
            // The same reserved slot as in a highlight's box: the height depends on the note's
            // text and the time below it, and the fill has to paint beneath both.
            const std::size_t boxIndex = layout_.pieces_.size();
            layout_.pieces_.push_back({});
            const qreal top = y_;
            y_ += inner;
            y_ += text(note.content, {.size = 13.5, .lineHeight = 1.6}, palette_.text, left_ + inner, y_,
                       width_ - 2 * inner);
            y_ += 6;
            y_ += text(note.createdAt.toLocalTime().toString(u"MM-dd HH:mm"_s),
                       {.size = 10.5, .alignment = Qt::AlignRight}, palette_.secondary, left_ + inner, y_,
                       width_ - 2 * inner);
            y_ += inner;
            const QRectF area(left_, top, width_, y_ - top);
            const QColor fill = palette_.articleNoteFill;
            const QColor edge = shareFaded(palette_.accent, 0.2);
            layout_.pieces_[boxIndex] = {area, [area, fill, edge](QPainter& painter) {
                                             QPainterPath shape;
                                             shape.addRoundedRect(area.adjusted(0.4, 0.4, -0.4, -0.4), 10,
                                                                  10);
                                             painter.fillPath(shape, fill);
                                             painter.strokePath(shape, QPen(edge, 0.8));
                                         }};
            y_ += 10;
        }
    }

    void footer()
    {
        const QString motto = u"Lumora · 存的是文章，读的是自己"_s;
        const ShareTextStyle style{.size = 11.5, .weight = QFont::DemiBold, .letterSpacing = 0.8};
        const qreal mottoWidth = textWidth(motto, style);
        const qreal rowWidth = 26 + 8 + mottoWidth;
        // Centres tag, gap and motto as one row. A motto 200 wide makes a row of 234, which starts
        // at 23 + (314 - 234) / 2 = 63, with the motto at 97.
        const qreal rowLeft = left_ + (width_ - rowWidth) / 2;
        letterTag(QRectF(rowLeft, y_, 26, 26), 6, 14, QFont::ExtraBold, true);
        // The 2 added to the measured width keep a rounding difference from wrapping the motto
        // onto a second line.
        text(motto, style, palette_.secondary, rowLeft + 34, y_ + (26 - 17) / 2.0, mottoWidth + 2);
        y_ += 26;
    }

    const ArticleShareCard& card_;
    const ShareCardPalette palette_;
    ShareCardLayout& layout_;
    const qreal left_;
    const qreal width_;
    qreal y_ = 0;
};

ShareCardLayout::ShareCardLayout(const ArticleShareCard& card)
{
    // The builder lives for this statement only. The pieces own copies of what they draw, so the
    // card passed in may go away once the layout is built.
    ShareCardBuilder(card, *this).build();
}

void ShareCardLayout::paint(QPainter& painter, const QRectF& exposed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // List order is paint order, backgrounds before their text. Nothing resets the painter between
    // pieces, so a piece must set the pen and font it relies on and undo any clip.
    for (const Piece& piece : pieces_) {
        if (exposed.isNull() || piece.bounds.intersects(exposed))
            piece.draw(painter);
    }
    painter.restore();
}

QByteArray renderShareCardPng(const ArticleShareCard& card, qreal pixelRatio)
{
    // Bands of this many rows: a card of hundreds of highlights is tens of thousands of rows tall.
    constexpr int kStripRows = 1024;
    const ShareCardLayout layout(card);
    // The height is rounded up so that the bottom edge isn't cut: a card 1234.3 tall at 2.5 gives
    // 900 × 3086 pixels.
    const QSize pixels(qRound(ArticleShareCard::kWidth * pixelRatio), qCeil(layout.height() * pixelRatio));
    return encodePngInStrips(pixels, kStripRows, [&layout, pixelRatio](QImage& strip, int firstRow) {
        strip.setDevicePixelRatio(pixelRatio);
        QPainter painter(&strip);
        // Rows are image pixels while the layout uses card units. At 2.5 the second band starts at
        // 1024 / 2.5 = 409.6, so the card is shifted up by that much. A piece across a seam is
        // drawn in both bands, each keeping its own part.
        const qreal top = firstRow / pixelRatio;
        painter.translate(0, -top);
        layout.paint(painter, QRectF(0, top, ArticleShareCard::kWidth, strip.height() / pixelRatio));
    });
}
