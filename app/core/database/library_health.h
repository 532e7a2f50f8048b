#pragma once

#include "app/core/database/database_error.h"

#include <QString>
#include <exception>
#include <optional>

class SqliteConnection;

// What is wrong with the library's file, in the words the user is told.
enum class LibraryProblem {
    None,
    Emptied,     // fewer than half as many article rows as article folders on disk
    Damaged,     // the file fails SQLite's check, or a statement met a malformed page
    ReadOnly,    // nothing can be written to it
    DiskFull,    // no room left for what is written
    Busy,        // another program holds it longer than a statement waits
    Unreachable, // it cannot be read or written at all (moved, deleted, its disk gone)
};

struct LibraryHealth {
    LibraryProblem problem = LibraryProblem::None;
    // Article folders found on disk and rows of the articles table (counted for every verdict that
    // got that far).
    int articleFolders = 0;
    qint64 articleRows = 0;
};

namespace library_health {

// Below this much free space in the data folder the library counts as full already at start.
inline constexpr qint64 kLowDiskBytes = qint64(8) << 20;

// Looks at the open file in `dataDir`: SQLite's quick check, whether it takes writes, whether its
// articles table lost its rows while their folders are still on disk (every folder has its row,
// and a row may have no folder), and `freeBytes` left on its disk. Blocking:
// run it on the database worker. The worst finding wins.
LibraryHealth check(SqliteConnection& connection, const QString& dataDir, qint64 freeBytes);

// The problem a failed statement reveals; None for a fault of the statement itself (a constraint,
// a missing column), which says nothing about the file.
LibraryProblem problemOf(DatabaseError::Kind kind);

// What is wrong and the way out, in Chinese, for a notice; empty for None.
QString noticeText(const LibraryHealth& health);

// The short Chinese cause of a database failure for a toast ("磁盘空间不足"); nothing when the
// failure is not one of the file (or not of the database at all).
std::optional<QString> failureCause(const std::exception_ptr& failure);

} // namespace library_health
