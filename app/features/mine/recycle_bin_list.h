#pragma once

#include "app/features/library/recycle_bin_item.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QRect>
#include <QStyledItemDelegate>

class PaperThemeController;

// The recycle bin's list: the banner first, then one row per item.
class RecycleBinListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<RecycleBinItem> items);
    const QList<RecycleBinItem>& items() const { return items_; }
    // The item of a row; null for the banner.
    const RecycleBinItem* itemAt(int row) const
    {
        return row > 0 && row <= items_.size() ? &items_.at(row - 1) : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<RecycleBinItem> items_;
};

// What a click on a row of the bin reaches.
enum class RecycleBinHit { None, Restore, Purge };

// Where the parts of a card lie, in the row's coordinates.
struct RecycleBinCardLayout {
    QRect card;
    QRect title;
    QRect excerpt; // empty without an excerpt
    QRect meta;    // source, days left and badge
    QRect restore;
    QRect purge;
    int height = 0;
};

// Paints the banner and the cards of the bin.
class RecycleBinCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 20;
    static constexpr int kBannerHeight = 36;

    // Rows are as wide as the viewport of `view`, which owns the delegate.
    RecycleBinCardDelegate(PaperThemeController& theme, QAbstractItemView* view);

    static RecycleBinCardLayout layoutOf(const RecycleBinItem& item, int width);
    static RecycleBinHit hitAt(const RecycleBinItem& item, int width, QPoint point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PaperThemeController& theme_;
    QAbstractItemView* view_;
};
