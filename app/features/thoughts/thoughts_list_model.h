#pragma once

#include "app/features/thoughts/thought_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

enum class ThoughtsView { Timeline, ByArticle };

// One row of the thoughts list: a card, or in the by-article view a group's header.
struct ThoughtsRow {
    enum class Kind { Card, GroupHeader };
    Kind kind = Kind::Card;
    int item = -1; // the card's item; a header's first item
    int groupCount = 0;
    bool folded = false;
};

// The thoughts as the list shows them: the items in loaded order, or grouped by article (groups in
// the order their articles first occur, each foldable).
class ThoughtsListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<ThoughtItem> items);
    const QList<ThoughtItem>& items() const { return items_; }
    void setView(ThoughtsView view);
    ThoughtsView view() const { return view_; }
    // Folds or unfolds the group of `articleId`; groups start unfolded.
    void toggleGroup(const QString& articleId);

    const ThoughtsRow& rowAt(int row) const { return rows_.at(row); }
    const ThoughtItem& itemOf(const ThoughtsRow& row) const { return items_.at(row.item); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuildRows();

    QList<ThoughtItem> items_;
    QList<ThoughtsRow> rows_;
    ThoughtsView view_ = ThoughtsView::Timeline;
    QSet<QString> folded_;
};
