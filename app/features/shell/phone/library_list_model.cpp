/*
 * Presents the composed rows of the screen's state to a list view without keeping a copy. Because
 * reads go to the state at the moment of asking, the view has to be told through a reset whenever
 * the rows there change.
 */
#include "app/features/shell/phone/library_list_model.h"

#include "app/features/shell/phone/library_screen_state.h"

LibraryListModel::LibraryListModel(LibraryScreenState& state, QObject* parent)
    : QAbstractListModel(parent)
    , state_(state)
{}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(state_.view().rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    const LibraryRow& row = rowAt(index.row());
    if (row.kind == LibraryRow::Kind::saving)
        return row.url;
    const std::optional<Article> article = articleAt(index.row());
    return article ? article->title : QString();
}

const LibraryRow& LibraryListModel::rowAt(int row) const
{
    return state_.view().rows[row];
}

std::optional<Article> LibraryListModel::articleAt(int row) const
{
    const LibraryRow& shown = rowAt(row);
    switch (shown.kind) {
    case LibraryRow::Kind::saving:
        return std::nullopt;
    // Stale rows index all the loaded articles, article rows only the visible ones; swapping the
    // two would show another article.
    case LibraryRow::Kind::stale:
        return state_.articles()[shown.index];
    case LibraryRow::Kind::article:
        return state_.view().visible[shown.index];
    }
    return std::nullopt;
}

// The state has already changed by now, so the reset encloses no work; it drops the persistent
// indexes held on old rows.
void LibraryListModel::refresh()
{
    beginResetModel();
    endResetModel();
}
