#pragma once

#include "app/core/database/tables/reading_sessions_table.h"
#include "app/features/sync/collection_sync_record.h"

#include <QCoro/QCoroTask>
#include <QList>

class AppDatabase;
class Clock;
class Preferences;

// What a backup carries besides the articles: the live collections with every member link and
// their cover choice, and every reading session (the statistics and the heat map count them all).
struct LibraryExtras {
    QList<CollectionSyncRecord> collections;
    QList<ReadingSessionRow> readingSessions;
};

// Read on the database worker; completes on the caller's thread.
QCoro::Task<LibraryExtras> loadLibraryExtras(AppDatabase& database, Preferences& preferences,
                                             const Clock& clock);
