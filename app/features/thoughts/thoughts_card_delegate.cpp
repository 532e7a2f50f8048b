/*
 * Draws the cards and group headers of a list view and tells which part of a row a point falls on.
 * All row geometry comes from layoutOf, which sizing, painting and hit testing share, so a button
 * reacts exactly where it is drawn. Painting first moves the origin to the row's corner, and hitAt
 * expects its point relative to that same corner. sizeHint caches what it measures, so
 * forgetHeights has to run before changed items are shown.
 */
#include "app/features/thoughts/thoughts_card_delegate.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/ui/line_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

constexpr int kThoughtCardPadding = 16;
constexpr int kGroupHeaderHeight = 56;
// Space left of the quote's text; it clears the colour bar, which is 4 pixels wide at most.
constexpr int kQuoteInset = 12;
constexpr int kQuoteVertical = 8;
constexpr int kFooterHeight = 28;
constexpr int kIconButton = 28;
const QString kBackToSource = u"回原文"_s;

QFont thoughtsFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Built on first use, since a QFont needs the application object, which does not exist yet when
// globals are initialized. The font is then kept, so a later change of AppTheme::font() does not
// reach it.
const QFont& thoughtFont()
{
    static const QFont font = thoughtsFont(16);
    return font;
}
const QFont& quoteFont()
{
    static const QFont font = thoughtsFont(13);
    return font;
}
const QFont& footerFont()
{
    static const QFont font = thoughtsFont(12);
    return font;
}

// The height paintCard needs for this text, as both use the same word-wrap flag. The measuring
// rectangle is 1 << 20 pixels tall, so it sets no practical limit. Empty text still gets one line.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty())
        return metrics.height();
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text).height();
}

// Measuring and painting both go through this, since the added quotation marks can push a word
// onto another line.
QString quotedText(const ThoughtItem& item)
{
    const QString quote = item.quote.value_or(QString());
    return item.hasThought() ? u"“"_s + quote + u"”"_s : quote;
}

// An item without a thought gets a box even when its quote is empty, so the card has a body; with
// a thought, a blank quote drops the box.
bool showsQuoteBox(const ThoughtItem& item)
{
    return !item.hasThought() || !item.quote.value_or(QString()).trimmed().isEmpty();
}

QColor thoughtsWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

ThoughtsCardDelegate::ThoughtsCardDelegate(PaperThemeController& theme, QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , theme_(theme)
    , view_(view)
{}

QString ThoughtsCardDelegate::editTooltip(const ThoughtItem& item)
{
    return item.hasThought() || item.isArticleNote ? u"编辑想法"_s : u"写想法"_s;
}

// The day is taken in local time: a thought created on March 7 at 23:30 UTC shows 3月8日 in a UTC+8
// zone.
QString ThoughtsCardDelegate::sourceText(const ThoughtItem& item)
{
    const QDate day = item.createdAt.toLocalTime().date();
    return u"《"_s + item.article.title + u"》 · "_s + QString::number(day.month()) + u"月"_s +
           QString::number(day.day()) + u"日"_s;
}

QString ThoughtsCardDelegate::groupSubtitle(int count)
{
    return QString::number(count) + u" 条记录 · 点击展开/折叠"_s;
}

// Stacks the parts of a card downwards with a running y. A width of 400 gives a card 360 wide at x
// 20, with an inner width of 328 from x 36. With a thought 20 high and no quote box, y is 21 for
// the thought, 51 for the footer and 91 at the card's end; the card is 86 high and the row 96,
// half of kGap lying above and half below.
ThoughtsRowLayout ThoughtsCardDelegate::layoutOf(const ThoughtsRow& row, const ThoughtItem& item, int width)
{
    ThoughtsRowLayout layout;
    // At least 120, so that a very narrow view still leaves the header's text a positive width.
    const int cardWidth = std::max(width - 2 * kSideMargin, 120);
    if (row.kind == ThoughtsRow::Kind::GroupHeader) {
        layout.card = QRect(kSideMargin, kGap / 2, cardWidth, kGroupHeaderHeight);
        layout.headerArrow = QRect(layout.card.right() - 12 - kIconButton,
                                   layout.card.center().y() - kIconButton / 2, kIconButton, kIconButton);
        layout.height = kGroupHeaderHeight + kGap;
        return layout;
    }
    const int inner = cardWidth - 2 * kThoughtCardPadding;
    const int left = kSideMargin + kThoughtCardPadding;
    int y = kGap / 2 + kThoughtCardPadding;
    if (item.hasThought()) {
        const int height = wrappedHeight(thoughtFont(), inner, *item.thought);
        layout.thought = QRect(left, y, inner, height);
        y += height + 10;
    }
    if (showsQuoteBox(item)) {
        const int textWidth = inner - kQuoteInset - 10;
        const int height = wrappedHeight(quoteFont(), textWidth, quotedText(item));
        layout.quoteBox = QRect(left, y, inner, height + 2 * kQuoteVertical);
        layout.quoteText = QRect(left + kQuoteInset, y + kQuoteVertical, textWidth, height);
        y += layout.quoteBox.height() + 10;
    }
    const QFontMetrics footer(footerFont());
    const int backWidth = footer.horizontalAdvance(kBackToSource) + 18;
    // The footer is laid out from the right edge inwards, and the source line takes what remains,
    // down to a width of 0.
    layout.backToSource = QRect(left + inner - backWidth, y, backWidth, kFooterHeight);
    layout.remove = QRect(layout.backToSource.left() - 6 - kIconButton, y, kIconButton, kFooterHeight);
    layout.edit = QRect(layout.remove.left() - 2 - kIconButton, y, kIconButton, kFooterHeight);
    layout.source = QRect(left, y, std::max(layout.edit.left() - 8 - left, 0), kFooterHeight);
    y += kFooterHeight + kThoughtCardPadding - 4;
    layout.card = QRect(kSideMargin, kGap / 2, cardWidth, y - kGap / 2);
    layout.height = y + kGap / 2;
    return layout;
}

ThoughtsHit ThoughtsCardDelegate::hitAt(const ThoughtsRow& row, const ThoughtItem& item, int width,
                                        QPoint point)
{
    const ThoughtsRowLayout layout = layoutOf(row, item, width);
    if (row.kind == ThoughtsRow::Kind::GroupHeader) {
        // The arrow lies inside the card, so it is tested first; otherwise a click on it would
        // toggle the group.
        if (layout.headerArrow.contains(point))
            return ThoughtsHit::OpenArticle;
        return layout.card.contains(point) ? ThoughtsHit::ToggleGroup : ThoughtsHit::None;
    }
    if (layout.edit.contains(point))
        return ThoughtsHit::Edit;
    if (layout.remove.contains(point))
        return ThoughtsHit::Delete;
    if (layout.backToSource.contains(point) || layout.source.contains(point))
        return ThoughtsHit::OpenAtAnchor;
    return ThoughtsHit::None;
}

QSize ThoughtsCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // index.model() must be the ThoughtsListModel itself; a proxy model between it and the view
    // would make this cast invalid.
    const auto* model = static_cast<const ThoughtsListModel*>(index.model());
    const ThoughtsRow& row = model->rowAt(index.row());
    const ThoughtItem& item = model->itemOf(row);
    Q_UNUSED(option);
    const int width = std::max(view_->viewport()->width(), 1);
    // The first item of a group has both a header and a card, so its id alone would mix two
    // heights: item 7 gives h:7 with 66 and c:7 with its card's height.
    const QString key = (row.kind == ThoughtsRow::Kind::GroupHeader ? u"h:"_s : u"c:"_s) + item.id;
    const auto cached = heights_.constFind(key);
    // A cached height counts only for the width it was measured at. After a resize the new
    // measurement replaces the old entry.
    if (cached != heights_.constEnd() && cached->first == width)
        return {width, cached->second};
    const int height = layoutOf(row, item, width).height;
    heights_.insert(key, {width, height});
    return {width, height};
}

void ThoughtsCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const auto* model = static_cast<const ThoughtsListModel*>(index.model());
    const ThoughtsRow& row = model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    const QRect local(0, 0, option.rect.width(), option.rect.height());
    if (row.kind == ThoughtsRow::Kind::GroupHeader)
        paintHeader(*painter, local, row, model->itemOf(row));
    else
        paintCard(*painter, local, row, model->itemOf(row));
    painter->restore();
}

void ThoughtsCardDelegate::paintHeader(QPainter& painter, const QRect& rect, const ThoughtsRow& row,
                                       const ThoughtItem& item) const
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const ThoughtsRowLayout layout = layoutOf(row, item, rect.width());
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.panel);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so antialiasing does not
    // smear it over two.
    painter.drawRoundedRect(QRectF(layout.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRect chevron(layout.card.left() + 12, layout.card.center().y() - 9, 18, 18);
    paintLineIcon(painter, row.folded ? LineIcon::ChevronRight : LineIcon::ChevronDown, chevron,
                  colors.muted);
    const int textLeft = chevron.right() + 10;
    const int textWidth = layout.headerArrow.left() - 8 - textLeft;
    QFont title = thoughtsFont(14, QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(colors.text);
    const QFontMetrics titleMetrics(title);
    painter.drawText(QRect(textLeft, layout.card.top() + 9, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(item.article.title, Qt::ElideRight, textWidth));
    painter.setFont(footerFont());
    painter.setPen(colors.muted);
    painter.drawText(QRect(textLeft, layout.card.top() + 9 + titleMetrics.height() + 2, textWidth, 18),
                     Qt::AlignLeft | Qt::AlignVCenter, groupSubtitle(row.groupCount));
    paintLineIcon(painter, LineIcon::ChevronRight, QRectF(layout.headerArrow).adjusted(5, 5, -5, -5),
                  colors.accent);
}

void ThoughtsCardDelegate::paintCard(QPainter& painter, const QRect& rect, const ThoughtsRow& row,
                                     const ThoughtItem& item) const
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const ThoughtsRowLayout layout = layoutOf(row, item, rect.width());
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(QRectF(layout.card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // layoutOf leaves the rectangle empty for a part the item lacks, so this test also guards the
    // dereference of the thought.
    if (!layout.thought.isEmpty()) {
        painter.setFont(thoughtFont());
        painter.setPen(colors.text);
        painter.drawText(layout.thought, Qt::TextWordWrap, *item.thought);
    }
    if (!layout.quoteBox.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(thoughtsWithAlpha(colors.panel, 0.8));
        painter.drawRoundedRect(layout.quoteBox, 6, 6);
        // Beside a thought the quote is played down, with a 2-pixel bar in the border colour and
        // muted text. Without one the quote is the content and gets a 4-pixel bar in the
        // highlight's colour.
        const bool thin = item.hasThought();
        painter.setBrush(thin ? colors.border : highlightDotColor(item.color));
        painter.drawRect(
            QRect(layout.quoteBox.left(), layout.quoteBox.top(), thin ? 2 : 4, layout.quoteBox.height()));
        painter.setFont(quoteFont());
        painter.setPen(thin ? colors.muted : colors.text);
        painter.drawText(layout.quoteText, Qt::TextWordWrap, quotedText(item));
    }
    painter.setFont(footerFont());
    painter.setPen(colors.muted);
    const QFontMetrics footer(footerFont());
    // Eliding in the middle keeps the date at the end readable when the title is long.
    painter.drawText(layout.source, Qt::AlignLeft | Qt::AlignVCenter,
                     footer.elidedText(sourceText(item), Qt::ElideMiddle, layout.source.width()));
    paintLineIcon(painter, LineIcon::Note, QRectF(layout.edit).adjusted(6, 6, -6, -6), colors.muted);
    paintLineIcon(painter, LineIcon::Bin, QRectF(layout.remove).adjusted(6, 6, -6, -6), colors.muted);
    painter.setPen(colors.accent);
    const QRect backText = layout.backToSource.adjusted(0, 0, -16, 0);
    painter.drawText(backText, Qt::AlignRight | Qt::AlignVCenter, kBackToSource);
    paintLineIcon(painter, LineIcon::ChevronRight,
                  QRectF(layout.backToSource.right() - 14, layout.backToSource.center().y() - 7, 14, 14),
                  colors.accent);
}

bool ThoughtsCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* model = static_cast<const ThoughtsListModel*>(index.model());
    const ThoughtsRow& row = model->rowAt(index.row());
    const ThoughtItem& item = model->itemOf(row);
    const ThoughtsHit hit = hitAt(row, item, option.rect.width(), event->pos() - option.rect.topLeft());
    QString tip;
    if (hit == ThoughtsHit::Edit)
        tip = editTooltip(item);
    else if (hit == ThoughtsHit::Delete)
        tip = u"删除"_s;
    // Only the two icon buttons have a tip, as they carry no words. Elsewhere a tip left from a
    // neighbouring button is hidden, and returning true tells the view that the event is handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
