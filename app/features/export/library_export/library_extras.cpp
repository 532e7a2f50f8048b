#include "app/features/export/library_export/library_extras.h"

#include "app/core/database/app_database.h"

QCoro::Task<LibraryExtras> loadLibraryExtras(AppDatabase& database, Preferences& preferences,
                                             const Clock& clock)
{
    LibraryExtras extras;
    CollectionRecordStore collections(database, preferences, clock);
    QList<CollectionSyncRecord> records = co_await collections.getAllIncludingRemoved();
    for (CollectionSyncRecord& record : records) {
        // Only live collections, as only live articles.
        if (!record.row.isRemoved)
            extras.collections.append(std::move(record));
    }
    QCoro::Task<std::vector<ReadingSessionRow>> reading = database.run([](DbSession& session) {
        return session.select(readingSessionsTable(), {.orderBy = {OrderTerm::asc(QStringLiteral("id"))}});
    });
    const std::vector<ReadingSessionRow> sessions = co_await std::move(reading);
    extras.readingSessions = QList<ReadingSessionRow>(sessions.begin(), sessions.end());
    co_return extras;
}
