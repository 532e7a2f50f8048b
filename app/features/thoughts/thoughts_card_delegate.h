#pragma once

#include "app/features/thoughts/thoughts_list_model.h"

#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

class PaperThemeController;

// What a click on a row of the thoughts list reaches.
enum class ThoughtsHit { None, OpenAtAnchor, Edit, Delete, ToggleGroup, OpenArticle };

// Where the parts of one row lie, in the row's own coordinates.
struct ThoughtsRowLayout {
    int height = 0;
    QRect card;
    QRect thought;  // empty without a thought
    QRect quoteBox; // empty without a quote box
    QRect quoteText;
    QRect source; // "《title》 · 3月8日"
    QRect edit;
    QRect remove;
    QRect backToSource; // "回原文"
    QRect headerArrow;  // a group header's open button
};

// Paints the thought cards and the group headers of the list, and tells what a click reached.
class ThoughtsCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 20;
    static constexpr int kGap = 10;

    // Rows are as wide as the viewport of `view`, which owns the delegate.
    ThoughtsCardDelegate(PaperThemeController& theme, QAbstractItemView* view);

    static ThoughtsRowLayout layoutOf(const ThoughtsRow& row, const ThoughtItem& item, int width);
    static ThoughtsHit hitAt(const ThoughtsRow& row, const ThoughtItem& item, int width, QPoint point);
    // "编辑想法" for an item with a thought or an article note, else "写想法".
    static QString editTooltip(const ThoughtItem& item);
    // "《title》 · 3月8日".
    static QString sourceText(const ThoughtItem& item);
    // "N 条记录 · 点击展开/折叠".
    static QString groupSubtitle(int count);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Heights are kept per item and width; a new load forgets them.
    void forgetHeights() { heights_.clear(); }

private:
    void paintHeader(QPainter& painter, const QRect& rect, const ThoughtsRow& row,
                     const ThoughtItem& item) const;
    void paintCard(QPainter& painter, const QRect& rect, const ThoughtsRow& row,
                   const ThoughtItem& item) const;

    PaperThemeController& theme_;
    QAbstractItemView* view_;
    mutable QHash<QString, QPair<int, int>> heights_; // key: kind and item id; value: width, height
};
