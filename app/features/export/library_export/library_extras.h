#pragma once

#include "app/core/database/tables/reading_sessions_table.h"
#include "app/features/sync/collection_sync_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <vector>

class AppDatabase;
class DbSession;
class Preferences;

// What a backup carries besides the articles: the live collections with every member link and
// their cover choice, and every reading session (the statistics and the heat map count them all).
struct LibraryExtras {
    QList<CollectionSyncRecord> collections;
    QList<ReadingSessionRow> readingSessions;
};

// The rows the extras are made of, as the database holds them.
struct LibraryExtraRows {
    CollectionRows collections;
    std::vector<ReadingSessionRow> readingSessions;
};

// Read with `session` on the database worker, inside the caller's transaction.
LibraryExtraRows readLibraryExtraRows(DbSession& session);
// The extras of `rows`, the cover choices taken from `preferences`. On the preferences' thread.
LibraryExtras libraryExtras(const LibraryExtraRows& rows, Preferences& preferences);
// Both: read on the database worker; completes on the caller's thread.
QCoro::Task<LibraryExtras> loadLibraryExtras(AppDatabase& database, Preferences& preferences);
