#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class CollectionStore;
class QColor;

// The list the collection sheets share: a spinner until the first load, then one row a line.

// A box with a centred spinner, `margin` above and below it, shown while the list loads.
QWidget* collectionSheetSpinnerBox(const QColor& color, int margin);

// The layout of `box` that the rows go into, one under the other with no gaps.
QVBoxLayout* collectionSheetRowsLayout(QWidget* box);

// Deletes every row of `layout`, before the rows of a fresh load go in.
void clearCollectionSheetRows(QVBoxLayout* layout);

// The rows of type `Row` in `layout`, top to bottom.
template <typename Row>
QList<Row*> collectionSheetRows(const QVBoxLayout* layout)
{
    QList<Row*> rows;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = qobject_cast<Row*>(layout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// What tapping a row writes: takes the article out of the collection when it is in, else puts it in.
[[nodiscard]] QCoro::Task<> flipCollectionMembership(CollectionStore& collections, QString articleId,
                                                     QString collectionId, bool member);
