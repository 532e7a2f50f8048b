#pragma once

#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

class CollectionStore;
class LibraryStore;

// What the library's list shows: the live articles in library order, the live collections with
// their counts, covers and previews, the collection each live article joined last, and the
// number of articles in the recycle bin.
struct LibraryListing {
    QList<Article> articles;
    QList<CollectionOverview> collections;
    QHash<QString, QString> primaryCollectionNames;
    int recycleBinCount = 0;
};

// Reads it in one job of the database worker, its reads at the same time over one state of the
// library, and works out the covers off the UI thread.
[[nodiscard]] QCoro::Task<LibraryListing> readLibraryListing(LibraryStore& store,
                                                             CollectionStore& collections);
