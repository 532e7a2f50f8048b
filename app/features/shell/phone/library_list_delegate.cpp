/*
 * Measures and paints the rows of a library list, reading rows and articles from the model and its
 * screen state. Saving and stale rows have fixed heights, while an article's height comes from its
 * title and excerpt line counts. Measuring goes through three caches: height by row, line count by
 * text, and card height by line counts. The row cache knows rows only by number, so setRowWidth()
 * has to be called when rows change, even at the same width. Painting uses none of these caches
 * and takes the colours and animation phase set beforehand.
 */
#include "app/features/shell/phone/library_list_delegate.h"

#include "app/features/library/widgets/article_card.h"
#include "app/features/library/widgets/highlighted_text.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_screen_state.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The painters place their content from the top with their own offsets and do not check it against
// these heights, so a change to either layout has to be matched here.
constexpr int kSavingHeight = 86;
constexpr int kStaleHeight = 124;

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel offsets
// around it.
QFont libraryFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

LibraryListDelegate::LibraryListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{}

// Leaves the height caches alone. The cached probe cards keep the colours they were built with,
// which does not matter because they are only measured, not painted.
void LibraryListDelegate::setColors(const PaperThemeData& colors)
{
    colors_ = colors;
}

// A width of zero or less keeps the last usable one, yet the row heights are dropped either way,
// so a call with the same width serves as a reset. The line counts survive it and are dropped only
// when the wrap width changes.
void LibraryListDelegate::setRowWidth(int width)
{
    if (width > 0)
        rowWidth_ = width;
    heights_.clear();
}

// Uses the width from setRowWidth() instead of the one in the option, so the cached heights all
// belong to one width. An index of another model gets an invalid size.
QSize LibraryListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibraryListModel*>(index.model());
    if (!model)
        return {};
    Q_UNUSED(option);
    const int width = rowWidth_;
    auto found = heights_.constFind(index.row());
    if (found != heights_.constEnd())
        return {width, *found};
    const int height = rowHeight(*model, index.row(), width);
    heights_.insert(index.row(), height);
    return {width, height};
}

int LibraryListDelegate::rowHeight(const LibraryListModel& model, int row, int width) const
{
    const LibraryRow& shown = model.rowAt(row);
    switch (shown.kind) {
    case LibraryRow::Kind::saving:
        return kSavingHeight;
    case LibraryRow::Kind::stale:
        return kStaleHeight;
    case LibraryRow::Kind::article:
        break;
    }
    const LibraryScreenState& state = model.state();
    // The article's place in the visible list is shown.index, not the row number, since saving and
    // stale rows take up rows too.
    const Article& article = state.view().visible[shown.index];
    const bool selecting = state.multiSelect();
    // One probe for each mode, built on first use, because the text width and fonts are asked of a
    // card in that mode.
    std::optional<ArticleCard>& cached = probes_[selecting ? 1 : 0];
    if (!cached)
        cached.emplace(ArticleCardInputs{.selectionMode = selecting}, colors_);
    const ArticleCard& probe = *cached;
    const int wrap = probe.textWidth(width);
    // Line counts hold for one wrap width only. If the row width or a switch of mode changes it,
    // the counts made for the old width must go.
    if (wrap != linesWrap_) {
        titleLines_.clear();
        excerptLines_.clear();
        linesWrap_ = wrap;
    }
    const int titleLines = textLines(titleLines_, article.title, probe.titleFont(), wrap);
    const int excerptLines =
        article.excerpt.isEmpty() ? 0 : textLines(excerptLines_, article.excerpt, probe.excerptFont(), wrap);
    // Packs mode and line counts into one number: multi-select with a two-line title and a
    // three-line excerpt gives 100 + 20 + 3 = 123. The digits stay apart as long as each count is
    // below ten.
    const int key = (selecting ? 100 : 0) + titleLines * 10 + excerptLines;
    auto known = cardHeights_.constFind(key);
    // The extra pixel is room for the line between rows; paint() takes it off again before drawing
    // the card.
    if (known == cardHeights_.constEnd())
        known = cardHeights_.insert(key, probe.heightForLines(titleLines, excerptLines) + 1);
    return *known;
}

// The cache key is the text alone, so one cache may serve only one font and one wrap width. That
// is why titles and excerpts have separate caches.
int LibraryListDelegate::textLines(QHash<QString, int>& cache, const QString& text, const QFont& font,
                                   int wrap) const
{
    auto known = cache.constFind(text);
    if (known != cache.constEnd())
        return *known;
    const int lines = HighlightedText(text, {}, font, {}, {}).lineCount(wrap);
    cache.insert(text, lines);
    return lines;
}

void LibraryListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibraryListModel*>(index.model());
    if (!model)
        return;
    const LibraryRow& shown = model->rowAt(index.row());
    const LibraryScreenState& state = model->state();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (shown.kind) {
    case LibraryRow::Kind::saving:
        paintSaving(*painter, option.rect, shown.url);
        break;
    case LibraryRow::Kind::stale:
        paintStale(*painter, option.rect, *model, index.row());
        break;
    case LibraryRow::Kind::article: {
        const Article& article = state.view().visible[shown.index];
        // A fresh card is built for each paint from the current state, so selection and collection
        // name need no invalidation here. An article without an entry in the names gets no
        // collection name.
        ArticleCardInputs inputs{.article = article,
                                 .selectionMode = state.multiSelect(),
                                 .selected = state.selection().contains(article.id),
                                 .collectionName =
                                     state.collectionNames().contains(article.id)
                                         ? std::optional<QString>(state.collectionNames()[article.id])
                                         : std::nullopt};
        // Drawn before the card, so the pressed tint lies beneath the card's content.
        if (option.state & QStyle::State_Sunken) {
            QColor pressed = colors_.panel;
            pressed.setAlphaF(0.6);
            painter->fillRect(option.rect, pressed);
        }
        ArticleCard(std::move(inputs), colors_).paint(*painter, option.rect.adjusted(0, 0, 0, -1));
        break;
    }
    }
    // The stale card has its own outline and margin, and the last row has nothing below it, so
    // neither gets a line.
    if (shown.kind != LibraryRow::Kind::stale && index.row() + 1 < model->rowCount()) {
        QColor line = colors_.border;
        line.setAlphaF(0.7);
        // QRect::bottom() is top + height - 1, so the line falls on the pixel reserved in the row
        // height. In a row from 0 with height 101, the card gets 0 to 100 and the line fills 100
        // to 101.
        painter->fillRect(QRectF(option.rect.left() + ArticleCard::kPaddingX, option.rect.bottom(),
                                 option.rect.width() - 2 * ArticleCard::kPaddingX, 1),
                          line);
    }
    painter->restore();
}

void LibraryListDelegate::paintSaving(QPainter& painter, const QRect& rect, const QString& url) const
{
    const qreal left = rect.left() + ArticleCard::kPaddingX;
    const qreal width = rect.width() - 2 * ArticleCard::kPaddingX;
    qreal y = rect.top() + ArticleCard::kPaddingY;
    const QFont title = libraryFont(16, QFont::DemiBold);
    const qreal titleHeight = std::ceil(QFontMetricsF(title).height() * 1.1);
    // A 12 px spinner, stroke 1.8, turning with the phase.
    const QRectF spinner(left + 1, y + (titleHeight - 12) / 2 + 1, 10, 10);
    painter.setPen(QPen(colors_.accent, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the minus
    // sign turns the arc clockwise. Phase 0.25 gives -1440, a quarter turn; the 270 degree span
    // leaves a quarter open.
    painter.drawArc(spinner, int(-phase_ * 360 * 16), 270 * 16);
    painter.setFont(title);
    painter.setPen(colors_.muted);
    painter.drawText(QRectF(left + 20, y, width - 20, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     u"正在保存…"_s);
    y += titleHeight + 8;
    // The indeterminate bar: a third of the track sliding across.
    QColor track = colors_.accent;
    track.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(left, y, width, 2), 2, 2);
    const qreal span = width / 3;
    // On a 300 px track the span is 100 and the start runs from -100 to 300. At phase 0.5 the bar
    // covers 100 to 200; at 0.9 it starts at 260 and is cut to 40 px. The clamps below keep it
    // inside the track.
    const qreal start = -span + (width + span) * phase_;
    painter.setBrush(colors_.accent);
    painter.drawRoundedRect(
        QRectF(std::max(left, left + start), y, std::min(span, width - std::max(0.0, start)), 2), 2, 2);
    y += 2 + 8;
    const QFont small = libraryFont(12, QFont::Normal);
    painter.setFont(small);
    painter.setPen(colors_.muted);
    painter.drawText(QRectF(left, y, width, QFontMetricsF(small).height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(small).elidedText(url, Qt::ElideRight, width));
}

// Lays the card out from the outside in: box, heading line, inner panel, button, then the text in
// what is left. Without an article for the row nothing is drawn.
void LibraryListDelegate::paintStale(QPainter& painter, const QRect& rect, const LibraryListModel& model,
                                     int row) const
{
    const std::optional<Article> article = model.articleAt(row);
    if (!article)
        return;
    const QRectF box =
        QRectF(rect).adjusted(ArticleCard::kPaddingX, kStaleMarginY, -ArticleCard::kPaddingX, -kStaleMarginY);
    QPainterPath outline;
    // The half-pixel inset puts the 1 px border on pixel centres, so it does not straddle two
    // pixels and blur.
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(outline, colors_.surface);
    painter.setPen(QPen(colors_.border, 1));
    painter.drawPath(outline);

    const qreal left = box.left() + 14;
    const qreal right = box.right() - 14;
    qreal y = box.top() + 12;
    const QFont hook = libraryFont(13, QFont::Normal);
    const QFont heading = libraryFont(12, QFont::Bold);
    painter.setFont(hook);
    const qreal hookWidth = QFontMetricsF(hook).horizontalAdvance(u"🎣 "_s);
    painter.drawText(QRectF(left, y, hookWidth + 2, 18), Qt::AlignVCenter | Qt::AlignLeft, u"🎣 "_s);
    painter.setFont(heading);
    painter.setPen(colors_.accent);
    painter.drawText(QRectF(left + hookWidth, y, right - left, 18), Qt::AlignVCenter | Qt::AlignLeft,
                     u"沉睡好文打捞"_s);
    painter.setFont(libraryFont(10, QFont::Normal));
    painter.setPen(colors_.muted);
    painter.drawText(QRectF(left, y, right - left, 18), Qt::AlignVCenter | Qt::AlignRight,
                     u"收录已超 14 天"_s);
    y += 18 + 8;

    // Takes the height that remains. In a 124 px row the box is 124 - 2 * 8 = 108 px; less 12 + 18
    // + 8 above and 12 below, the panel gets 58 px.
    const QRectF panel(left, y, right - left, box.bottom() - 12 - y);
    QPainterPath inner;
    inner.addRoundedRect(panel, 12, 12);
    painter.fillPath(inner, colors_.panel);

    const QFont buttonFont = libraryFont(11, QFont::Medium);
    // Follows the label's measured width, with 12 px on either side. The button is only a picture
    // here; this class handles no tap on it.
    const qreal buttonWidth = QFontMetricsF(buttonFont).horizontalAdvance(u"现在读"_s) + 24;
    const QRectF button(panel.right() - 10 - buttonWidth, panel.center().y() - 14, buttonWidth, 28);
    QColor tonal = colors_.accent;
    tonal.setAlphaF(0.14);
    QPainterPath pill;
    pill.addRoundedRect(button, 14, 14);
    painter.fillPath(pill, tonal);
    painter.setFont(buttonFont);
    painter.setPen(colors_.accent);
    painter.drawText(button, Qt::AlignCenter, u"现在读"_s);

    const qreal textLeft = panel.left() + 12;
    // Ends 8 px before the button, so the button has to be placed first; title and source line are
    // elided to this width instead of running under it.
    const qreal textWidth = button.left() - 8 - textLeft;
    const QFont title = libraryFont(13, QFont::Bold);
    const QFont meta = libraryFont(11, QFont::Normal);
    const qreal titleHeight = QFontMetricsF(title).height();
    const qreal metaHeight = QFontMetricsF(meta).height();
    // Centres the two lines and the 2 px between them as one block in the panel.
    qreal ty = panel.center().y() - (titleHeight + 2 + metaHeight) / 2;
    painter.setFont(title);
    painter.setPen(colors_.text);
    painter.drawText(QRectF(textLeft, ty, textWidth, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(title).elidedText(article->title, Qt::ElideRight, textWidth));
    ty += titleHeight + 2;
    painter.setFont(meta);
    painter.setPen(colors_.muted);
    painter.drawText(QRectF(textLeft, ty, textWidth, metaHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(meta).elidedText(article->source.label() + u" · 未开始精读"_s,
                                                    Qt::ElideRight, textWidth));
}
