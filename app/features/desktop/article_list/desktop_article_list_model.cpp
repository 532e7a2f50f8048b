/*
 * Presents two lists as one flat run of rows: pending URLs come first, so an article's row is its
 * list index plus pendingCount(). Selection, marks and the dragged row are kept by article id, not
 * by row, so they stay attached to their articles when setRows replaces the lists. Setters return
 * early when nothing changes, which spares the view needless resets and repaints.
 */
#include "app/features/desktop/article_list/desktop_article_list_model.h"

#include <utility>

DesktopArticleListModel::DesktopArticleListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

int DesktopArticleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(pendingUrls_.size() + articles_.size());
}

QVariant DesktopArticleListModel::data(const QModelIndex& index, int role) const
{
    // articleAt does not check its row, so an index out of range or with a parent has to be turned
    // away before the lookups below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const bool pending = isPending(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return pending ? pendingUrls_[row] : articleAt(row).title;
    case ArticleIdRole:
        return pending ? QVariant() : QVariant(articleAt(row).id);
    case PendingRole:
        return pending;
    case SelectedRole:
        return isSelected(row) || isMarked(row);
    default:
        return {};
    }
}

void DesktopArticleListModel::setRows(QStringList pendingUrls, QList<Article> articles,
                                      QHash<QString, DesktopSearchHitLine> hitLines)
{
    if (pendingUrls == pendingUrls_ && articles == articles_ && hitLines == hitLines_)
        return;
    beginResetModel();
    pendingUrls_ = std::move(pendingUrls);
    articles_ = std::move(articles);
    hitLines_ = std::move(hitLines);
    // Cleared before endResetModel, because slots on modelReset may already look up rows and would
    // get positions in the old list.
    rowById_.clear();
    rowByIdBuilt_ = false;
    endResetModel();
}

void DesktopArticleListModel::setSelectedId(std::optional<QString> id)
{
    if (id == selectedId_)
        return;
    // The new id is stored before either signal goes out, so a view that reads SelectedRole in
    // response sees the final state of both rows.
    const std::optional<QString> previous = std::exchange(selectedId_, std::move(id));
    changeArticleRow(previous, {SelectedRole});
    changeArticleRow(selectedId_, {SelectedRole});
}

void DesktopArticleListModel::setMarkedIds(QSet<QString> ids)
{
    if (ids == markedIds_)
        return;
    const QSet<QString> previous = std::exchange(markedIds_, std::move(ids));
    // Signals just the difference: going from {a, b} to {b, c} announces a and c, while b is left
    // alone.
    for (const QString& id : previous) {
        if (!markedIds_.contains(id))
            changeArticleRow(id, {SelectedRole});
    }
    for (const QString& id : std::as_const(markedIds_)) {
        if (!previous.contains(id))
            changeArticleRow(id, {SelectedRole});
    }
}

void DesktopArticleListModel::setCollectionChips(QHash<QString, QString> names, bool shown)
{
    if (names == collectionNames_ && shown == chipsShown_)
        return;
    collectionNames_ = std::move(names);
    chipsShown_ = shown;
    // Without articles the range would start past its end: two pending rows would give index(2) to
    // index(1).
    if (!articles_.isEmpty())
        Q_EMIT dataChanged(index(pendingCount()), index(rowCount() - 1));
}

void DesktopArticleListModel::setDraggingId(std::optional<QString> id)
{
    if (id == draggingId_)
        return;
    const std::optional<QString> previous = std::exchange(draggingId_, std::move(id));
    changeArticleRow(previous, {});
    changeArticleRow(draggingId_, {});
}

int DesktopArticleListModel::rowOfArticle(const QString& id) const
{
    if (!rowByIdBuilt_) {
        rowById_.reserve(articles_.size());
        // The map holds list indexes; the pending offset is added on return, so with two pending
        // URLs article 0 is row 2. Of articles sharing an id, the last one wins.
        for (int i = 0; i < articles_.size(); ++i)
            rowById_.insert(articles_[i].id, i);
        rowByIdBuilt_ = true;
    }
    const auto found = rowById_.constFind(id);
    return found == rowById_.cend() ? -1 : *found + pendingCount();
}

QString DesktopArticleListModel::chipAt(int row) const
{
    if (!chipsShown_ || isPending(row))
        return {};
    return collectionNames_.value(articleAt(row).id);
}

bool DesktopArticleListModel::isSelected(int row) const
{
    return selectedId_ && !isPending(row) && articleAt(row).id == *selectedId_;
}

bool DesktopArticleListModel::isMarked(int row) const
{
    return !markedIds_.isEmpty() && !isPending(row) && markedIds_.contains(articleAt(row).id);
}

std::optional<DesktopSearchHitLine> DesktopArticleListModel::hitLineAt(int row) const
{
    if (hitLines_.isEmpty() || isPending(row))
        return std::nullopt;
    const auto found = hitLines_.constFind(articleAt(row).id);
    if (found == hitLines_.cend())
        return std::nullopt;
    return *found;
}

bool DesktopArticleListModel::isDragging(int row) const
{
    return draggingId_ && !isPending(row) && articleAt(row).id == *draggingId_;
}

void DesktopArticleListModel::changeArticleRow(const std::optional<QString>& id, const QList<int>& roles)
{
    if (!id)
        return;
    const int row = rowOfArticle(*id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), roles);
}
