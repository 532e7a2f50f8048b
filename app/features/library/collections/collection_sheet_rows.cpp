/*
 * Builds and empties the row list of the collection sheets and turns a tapped row into one store
 * write.
 */
#include "app/features/library/collections/collection_sheet_rows.h"

#include "app/features/library/collection_store.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>

QWidget* collectionSheetSpinnerBox(const QColor& color, int margin)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, margin, 0, margin);
    auto* spinner = new ProgressSpinner(18, 2);
    spinner->setColor(color);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

QVBoxLayout* collectionSheetRowsLayout(QWidget* box)
{
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void clearCollectionSheetRows(QVBoxLayout* layout)
{
    // Deleting a layout item does not delete its widget, so the widget goes first, while the item
    // can still name it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// `member` is the state the caller saw and is not looked up again here. The ids are taken by value
// so that they live across the suspension; `collections` is a reference and must outlive the task.
QCoro::Task<> flipCollectionMembership(CollectionStore& collections, QString articleId, QString collectionId,
                                       bool member)
{
    if (member) {
        QCoro::Task<> removing = collections.removeFromCollection(articleId, collectionId);
        co_await std::move(removing);
    } else {
        QCoro::Task<> adding = collections.addToCollection(articleId, collectionId);
        co_await std::move(adding);
    }
}
