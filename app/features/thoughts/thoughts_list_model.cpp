/*
 * Turns a list of items into the rows of a list view, either one card per item or groups under
 * headers. Rows hold indexes into items_, so whenever the items, the view or the folding changes,
 * rebuildRows runs again inside the same model reset.
 */
#include "app/features/thoughts/thoughts_list_model.h"

#include <QHash>

// folded_ is kept, so an article folded before a reload stays folded after it.
void ThoughtsListModel::setItems(QList<ThoughtItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    rebuildRows();
    endResetModel();
}

void ThoughtsListModel::setView(ThoughtsView view)
{
    if (view == view_)
        return;
    beginResetModel();
    view_ = view;
    rebuildRows();
    endResetModel();
}

void ThoughtsListModel::toggleGroup(const QString& articleId)
{
    beginResetModel();
    // remove returns false when the id was not in the set, which means the group was open.
    if (!folded_.remove(articleId))
        folded_.insert(articleId);
    rebuildRows();
    endResetModel();
}

int ThoughtsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ThoughtsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ThoughtsRow& row = rows_.at(index.row());
    const ThoughtItem& item = items_.at(row.item);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.kind == ThoughtsRow::Kind::GroupHeader
                   ? item.article.title
                   : item.thought.value_or(item.quote.value_or(QString()));
    return {};
}

void ThoughtsListModel::rebuildRows()
{
    rows_.clear();
    if (view_ == ThoughtsView::Timeline) {
        rows_.reserve(items_.size());
        for (int i = 0; i < items_.size(); ++i)
            rows_.append({.kind = ThoughtsRow::Kind::Card, .item = i});
        return;
    }
    // Keeps the articles in first-seen order, which a QHash does not.
    QList<QString> order;
    QHash<QString, QList<int>> groups;
    for (int i = 0; i < items_.size(); ++i) {
        const QString& articleId = items_.at(i).article.id;
        auto found = groups.find(articleId);
        if (found == groups.end()) {
            order.append(articleId);
            found = groups.insert(articleId, {});
        }
        found->append(i);
    }
    // Items of articles A, B, A give header A (count 2), cards 0 and 2, header B (count 1) and
    // card 1; with A folded, header A, header B and card 1.
    for (const QString& articleId : order) {
        const QList<int>& members = groups.value(articleId);
        const bool folded = folded_.contains(articleId);
        rows_.append({.kind = ThoughtsRow::Kind::GroupHeader,
                      .item = members.front(),
                      .groupCount = int(members.size()),
                      .folded = folded});
        if (folded)
            continue;
        for (int member : members)
            rows_.append({.kind = ThoughtsRow::Kind::Card, .item = member});
    }
}
