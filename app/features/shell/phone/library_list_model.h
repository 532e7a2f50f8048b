#pragma once

#include "app/features/shell/phone/library_list_rules.h"

#include <QAbstractListModel>
#include <QPointer>

class LibraryScreenState;

// The rows of the phone library as the list view sees them, read straight from the screen's
// state; the delegate paints each one.
class LibraryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LibraryListModel(LibraryScreenState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const LibraryScreenState& state() const { return state_; }
    const LibraryRow& rowAt(int row) const;
    // The article of an article or stale row.
    std::optional<Article> articleAt(int row) const;

    // The state's rows changed: every row is new.
    void refresh();

private:
    LibraryScreenState& state_;
};
