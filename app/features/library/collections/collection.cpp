/*
 * Turns a database row into the in-memory collection, reading epoch milliseconds as date-times; an
 * absent update time stays absent instead of becoming a date in 1970.
 */
#include "app/features/library/collections/collection.h"

#include "app/core/database/tables/collections_tables.h"

Collection Collection::fromRow(const CollectionRow& row)
{
    Collection collection;
    collection.id = row.id;
    collection.name = row.name;
    collection.description = row.description;
    collection.createdAt = QDateTime::fromMSecsSinceEpoch(row.createdAt);
    if (row.updatedAt)
        collection.updatedAt = QDateTime::fromMSecsSinceEpoch(*row.updatedAt);
    return collection;
}
