/*
 * Supplies the rows of the recycle bin list and paints them as cards with two painted buttons. The
 * model puts a banner in row 0 and the items after it, so item i sits in row i + 1. layoutOf
 * computes a card's rectangles from the item and the row width alone; sizeHint, paint and hitAt
 * all use it, which keeps row height, picture and click areas in step. A change to the geometry
 * belongs there, and paint must go on breaking the title at the same width.
 */
#include "app/features/mine/recycle_bin_list.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/mine/recycle_bin_texts.h"
#include "app/ui/line_icons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBinCardPadding = 14;
// The space under a card is part of its row's height, not a spacing set on the view.
constexpr int kBinRowGap = 8;
constexpr int kBinMetaHeight = 28;
const QString kRestore = u"恢复"_s;
const QString kPurge = u"彻底删除"_s;

QFont binFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The fonts are built on first use and then kept, not at program start, when the Qt application
// that fonts rely on does not exist yet.
const QFont& binTitleFont()
{
    static const QFont font = binFont(15, QFont::DemiBold);
    return font;
}
const QFont& binSmallFont()
{
    static const QFont font = binFont(12);
    return font;
}
const QFont& binExcerptFont()
{
    static const QFont font = binFont(13);
    return font;
}

// The title in at most two lines, the second cut with an ellipsis.
QStringList titleLines(const QString& title, int width)
{
    const QFontMetrics metrics(binTitleFont());
    if (metrics.horizontalAdvance(title) <= width)
        return {title};
    // Starts at 1 so that the first line holds something even when the width is less than one
    // character. The break may fall inside a word. With glyphs 15 pixels wide and a width of 292,
    // 19 of 30 characters go on the first line and 11 on the second.
    int cut = 1;
    while (cut < title.size() && metrics.horizontalAdvance(title.left(cut + 1)) <= width)
        ++cut;
    return {title.left(cut), metrics.elidedText(title.mid(cut), Qt::ElideRight, width)};
}

} // namespace

// The reset replaces the whole list, so pointers got earlier from itemAt or references into
// items() no longer hold.
void RecycleBinListModel::setItems(QList<RecycleBinItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// An empty bin still has one row, the banner. A valid parent has no children, as the list is flat.
int RecycleBinListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size()) + 1;
}

QVariant RecycleBinListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (index.row() == 0)
        return recycleBinBanner(items_);
    const RecycleBinItem* item = itemAt(index.row());
    return item ? item->article.title : QVariant();
}

RecycleBinCardDelegate::RecycleBinCardDelegate(PaperThemeController& theme, QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , theme_(theme)
    , view_(view)
{}

// Stacks title, optional excerpt and bottom line downwards, with x measured from the row's left
// edge. A row of 360 gives a card of 320 and an inner width of 292 starting at x 34. The card
// keeps at least 160, so in a row narrower than 180 it reaches past the right edge.
RecycleBinCardLayout RecycleBinCardDelegate::layoutOf(const RecycleBinItem& item, int width)
{
    RecycleBinCardLayout layout;
    const int cardWidth = std::max(width - 2 * kSideMargin, 160);
    const int inner = cardWidth - 2 * kBinCardPadding;
    const int left = kSideMargin + kBinCardPadding;
    int y = kBinCardPadding;
    const int titleLineHeight = QFontMetrics(binTitleFont()).lineSpacing();
    const int titleHeight = int(titleLines(item.article.title, inner).size()) * titleLineHeight;
    layout.title = QRect(left, y, inner, titleHeight);
    y += titleHeight + 4;
    // An excerpt of blanks takes no line; its rectangle stays empty, and paint tests for that.
    if (!item.article.excerpt.trimmed().isEmpty()) {
        const int height = QFontMetrics(binExcerptFont()).lineSpacing();
        layout.excerpt = QRect(left, y, inner, height);
        y += height + 4;
    }
    const QFontMetrics small(binSmallFont());
    // The bottom line is filled from the right. With texts 48 and 24 wide in a row of 360, purge
    // is 64 wide at x 262, restore is 58 wide at x 200, and 158 remain for the meta text from x
    // 34.
    const int purgeWidth = small.horizontalAdvance(kPurge) + 16;
    // The extra 18 make room for the icon that paint draws before the text.
    const int restoreWidth = small.horizontalAdvance(kRestore) + 16 + 18;
    layout.purge = QRect(left + inner - purgeWidth, y, purgeWidth, kBinMetaHeight);
    layout.restore = QRect(layout.purge.left() - 4 - restoreWidth, y, restoreWidth, kBinMetaHeight);
    // Clamped at 0, since in a narrow card the buttons can use up the whole line.
    layout.meta = QRect(left, y, std::max(layout.restore.left() - 8 - left, 0), kBinMetaHeight);
    // With a title line of 20 and no excerpt, the bottom line starts at 38, the card is 78 high
    // and the row 86.
    y += kBinMetaHeight + kBinCardPadding - 2;
    layout.card = QRect(kSideMargin, 0, cardWidth, y);
    layout.height = y + kBinRowGap;
    return layout;
}

// `point` counts from the row's top-left corner, and `width` must be the width the row was painted
// with, or the areas shift away from the painted buttons.
RecycleBinHit RecycleBinCardDelegate::hitAt(const RecycleBinItem& item, int width, QPoint point)
{
    const RecycleBinCardLayout layout = layoutOf(item, width);
    if (layout.restore.contains(point))
        return RecycleBinHit::Restore;
    if (layout.purge.contains(point))
        return RecycleBinHit::Purge;
    return RecycleBinHit::None;
}

QSize RecycleBinCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    // Takes the width from the viewport, as the height depends on how the title breaks at that
    // width.
    const int width = std::max(view_->viewport()->width(), 1);
    // The cast is unchecked: the view must hold a RecycleBinListModel directly, with no proxy
    // model between.
    const auto* model = static_cast<const RecycleBinListModel*>(index.model());
    const RecycleBinItem* item = model->itemAt(index.row());
    if (!item)
        return {width, kBannerHeight};
    return {width, layoutOf(*item, width).height};
}

void RecycleBinCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const auto* model = static_cast<const RecycleBinListModel*>(index.model());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the row's corner, so the rectangles of layoutOf apply unchanged. Both
    // ways out restore the painter, as the view goes on to use it for other rows.
    painter->translate(option.rect.topLeft());
    const int width = option.rect.width();
    const RecycleBinItem* item = model->itemAt(index.row());
    if (!item) {
        painter->setFont(binSmallFont());
        painter->setPen(colors.muted);
        const QRect box(kSideMargin, 0, width - 2 * kSideMargin, kBannerHeight - kBinRowGap);
        paintLineIcon(*painter, LineIcon::Bin, QRectF(box.left(), box.center().y() - 7, 14, 14),
                      colors.muted);
        const QFontMetrics metrics(binSmallFont());
        const QString banner = recycleBinBanner(model->items());
        painter->drawText(box.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(banner, Qt::ElideRight, box.width() - 20));
        painter->restore();
        return;
    }
    const RecycleBinCardLayout layout = layoutOf(*item, width);
    painter->setPen(QPen(colors.border, 1));
    painter->setBrush(colors.surface);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp and inside the card.
    painter->drawRoundedRect(QRectF(layout.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    painter->setFont(binTitleFont());
    painter->setPen(colors.text);
    const int lineHeight = QFontMetrics(binTitleFont()).lineSpacing();
    int y = layout.title.top();
    // Breaks at the width layoutOf used, so the number of lines matches the height reserved for
    // them.
    for (const QString& line : titleLines(item->article.title, layout.title.width())) {
        painter->drawText(QRect(layout.title.left(), y, layout.title.width(), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    if (!layout.excerpt.isEmpty()) {
        painter->setFont(binExcerptFont());
        painter->setPen(colors.muted);
        // Turns line breaks and runs of blanks into single spaces, so the excerpt fits its one
        // line.
        const QString excerpt = item->article.excerpt.simplified();
        painter->drawText(
            layout.excerpt, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(binExcerptFont()).elidedText(excerpt, Qt::ElideRight, layout.excerpt.width()));
    }

    painter->setFont(binSmallFont());
    const QFontMetrics small(binSmallFont());
    const QString meta = item->article.source.label() + u" "_s + recycleBinDaysLeft(item->daysLeft);
    painter->setPen(colors.muted);
    int x = layout.meta.left();
    // The meta text takes its width first and the badge gets what is left. In a meta area of 158
    // from x 34, a text of 100 takes 104, the badge starts at 146 and can be at most 45 wide.
    // Where no room is left the badge is dropped.
    const int metaWidth = std::min(small.horizontalAdvance(meta) + 4, layout.meta.width());
    painter->drawText(QRect(x, layout.meta.top(), metaWidth, layout.meta.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(meta, Qt::ElideRight, metaWidth));
    x += metaWidth + 8;
    const QString badge = recycleBinBadge(item->highlightCount, item->noteCount);
    if (!badge.isEmpty() && x < layout.meta.right()) {
        const int badgeWidth = std::min(small.horizontalAdvance(badge) + 12, layout.meta.right() - x);
        const QRect pill(x, layout.meta.center().y() - 9, badgeWidth, 18);
        QColor fill = colors.accent;
        fill.setAlphaF(0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, 9, 9);
        painter->setPen(colors.accent);
        painter->drawText(pill, Qt::AlignCenter, small.elidedText(badge, Qt::ElideRight, pill.width() - 8));
    }

    const QColor error = AppTheme::forPaperTheme(theme_.current()).roles().error;
    paintLineIcon(*painter, LineIcon::History,
                  QRectF(layout.restore.left() + 6, layout.restore.center().y() - 7, 14, 14), colors.accent);
    painter->setPen(colors.accent);
    // 22 is the icon's offset of 6, its width of 14 and a gap of 2.
    painter->drawText(layout.restore.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kRestore);
    painter->setPen(error);
    painter->drawText(layout.purge, Qt::AlignCenter, kPurge);
    painter->restore();
}
