/*
 * Gathers the collections and reading sessions a backup carries, in two steps: rows are read
 * through a database session, then combined with the preferences. loadLibraryExtras joins both.
 */
#include "app/features/export/library_export/library_extras.h"

#include "app/core/database/app_database.h"

LibraryExtraRows readLibraryExtraRows(DbSession& session)
{
    // Sorting by id gives repeated exports the same order of sessions.
    return {.collections = readCollectionRows(session),
            .readingSessions =
                session.select(readingSessionsTable(), {.orderBy = {OrderTerm::asc(QStringLiteral("id"))}})};
}

LibraryExtras libraryExtras(const LibraryExtraRows& rows, Preferences& preferences)
{
    LibraryExtras extras;
    // The records are a temporary list owned by this loop, so they can be moved out.
    for (CollectionSyncRecord& record : collectionRecords(rows.collections, preferences)) {
        // Only live collections, as only live articles.
        if (!record.row.isRemoved)
            extras.collections.append(std::move(record));
    }
    extras.readingSessions =
        QList<ReadingSessionRow>(rows.readingSessions.begin(), rows.readingSessions.end());
    return extras;
}

// Both references must stay valid until the task completes, as `preferences` is used after the
// wait.
QCoro::Task<LibraryExtras> loadLibraryExtras(AppDatabase& database, Preferences& preferences)
{
    QCoro::Task<LibraryExtraRows> reading = database.run(readLibraryExtraRows);
    const LibraryExtraRows rows = co_await std::move(reading);
    co_return libraryExtras(rows, preferences);
}
