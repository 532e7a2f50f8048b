/*
 * Judges the state of the library file and words the result for the user. check() forms a verdict
 * from the open connection and the data folder, and noticeText() turns it into a full notice. A
 * single failed statement takes another path: problemOf() maps its error kind to the same set of
 * problems, and failureCause() puts a short phrase to it. The quick check uses that mapping too,
 * to tell faults of the file from other errors.
 */
#include "app/core/database/library_health.h"

#include "app/core/database/sqlite_connection.h"
#include "app/core/platform/app_storage_paths.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

const QString kWayToRestore = u"可以到「我的 › 导出、备份与恢复」从备份恢复。"_s;

// Whether SQLite's quick check finds the file sound; a page it cannot even read counts as unsound.
bool passesQuickCheck(SqliteConnection& connection)
{
    try {
        auto statement = connection.prepare(u"PRAGMA quick_check"_s);
        // A sound file yields exactly one row, "ok"; the last step() makes sure that no further
        // row follows.
        return statement->step() && statement->text(0) == u"ok"_s && !statement->step();
    } catch (const DatabaseError& error) {
        // An error that problemOf() does not tie to the file proves nothing about its pages, so it
        // goes on to the caller instead of becoming a verdict.
        if (library_health::problemOf(error.kind()) == LibraryProblem::None)
            throw;
        return false;
    }
}

qint64 articleRows(SqliteConnection& connection)
{
    auto statement = connection.prepare(u"SELECT count(*) FROM articles"_s);
    // count(*) without GROUP BY yields one row even for an empty table, so there is a value to
    // read.
    statement->step();
    return statement->int64(0);
}

int articleFoldersIn(const QString& dataDir)
{
    const QDir articles(QDir(dataDir).filePath(AppStoragePaths::kArticlesFolderName));
    int count = 0;
    // Other folders must not count: they would raise the number that check() holds against the
    // rows and could make a full library look emptied. A missing folder lists nothing and gives 0.
    for (const QString& name : articles.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (AppStoragePaths::isSafeArticleId(name))
            ++count;
    }
    return count;
}

} // namespace

namespace library_health {

LibraryHealth check(SqliteConnection& connection, const QString& dataDir, qint64 freeBytes)
{
    LibraryHealth health;
    health.articleFolders = articleFoldersIn(dataDir);
    // Comes before the rows are counted, since that query could itself fail on a malformed page;
    // articleRows then stays 0.
    if (!passesQuickCheck(connection)) {
        health.problem = LibraryProblem::Damaged;
        return health;
    }
    health.articleRows = articleRows(connection);
    // Doubling the rows avoids rounding half the folders: with 5 folders, 2 rows give 4 and count
    // as Emptied, while 3 rows give 6 and pass. Without folders this cannot hold, so a new library
    // is not reported. The first test that holds decides, and a negative freeBytes skips the one
    // for disk space.
    if (health.articleRows * 2 < health.articleFolders)
        health.problem = LibraryProblem::Emptied;
    else if (connection.isReadOnly())
        health.problem = LibraryProblem::ReadOnly;
    else if (freeBytes >= 0 && freeBytes < kLowDiskBytes)
        health.problem = LibraryProblem::DiskFull;
    return health;
}

LibraryProblem problemOf(DatabaseError::Kind kind)
{
    switch (kind) {
    case DatabaseError::Kind::Corrupt:
        return LibraryProblem::Damaged;
    case DatabaseError::Kind::ReadOnly:
        return LibraryProblem::ReadOnly;
    case DatabaseError::Kind::Full:
        return LibraryProblem::DiskFull;
    case DatabaseError::Kind::Busy:
    case DatabaseError::Kind::Locked:
        return LibraryProblem::Busy;
    case DatabaseError::Kind::IoError:
    case DatabaseError::Kind::CannotOpen:
        return LibraryProblem::Unreachable;
    default:
        return LibraryProblem::None;
    }
}

QString noticeText(const LibraryHealth& health)
{
    switch (health.problem) {
    case LibraryProblem::None:
        return {};
    case LibraryProblem::Emptied:
        return (health.articleRows == 0
                    ? u"文章库是空的，但文章文件夹里还有 %1 篇文章："_s.arg(health.articleFolders)
                    : u"文章库里只有 %1 篇文章，但文章文件夹里有 %2 篇："_s.arg(health.articleRows)
                          .arg(health.articleFolders)) +
               u"文章库文件 content.sqlite 可能被清空或替换了。"_s + kWayToRestore +
               u"自动备份会保留之前那些文章多得多的备份，不会用这个库的备份把它们替换掉。"_s;
    case LibraryProblem::Damaged:
        return u"文章库文件 content.sqlite 已损坏，部分文章可能读不出来，新的改动也可能保存不了。"_s +
               kWayToRestore;
    case LibraryProblem::ReadOnly:
        return u"文章库文件 content.sqlite 是只读的，新的改动都保存不了。请检查这个文件和它所在文件夹的"
               u"写入权限，然后重新打开 Lumora。"_s;
    case LibraryProblem::DiskFull:
        return u"磁盘空间不足，文章库保存不了新的改动。请清理磁盘空间后再试。"_s;
    case LibraryProblem::Busy:
        return u"文章库文件 content.sqlite 正被另一个程序占用，改动暂时保存不了。请关闭正在读写它的程序"
               u"（例如备份工具）后再试。"_s;
    case LibraryProblem::Unreachable:
        return u"文章库文件 content.sqlite 无法读写：它可能被移走、删除，或所在的磁盘已断开。请检查后重新"
               u"打开 Lumora；文件丢失时，"_s +
               kWayToRestore;
    }
    // Every enumerator returns above, so this serves only a value outside them.
    return {};
}

std::optional<QString> failureCause(const std::exception_ptr& failure)
{
    try {
        // Rethrowing is how the type behind the pointer is found. A null pointer must not be
        // rethrown and ends in nullopt.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        switch (problemOf(error.kind())) {
        case LibraryProblem::Damaged:
            return u"文章库文件已损坏"_s;
        case LibraryProblem::ReadOnly:
            return u"文章库文件是只读的"_s;
        case LibraryProblem::DiskFull:
            return u"磁盘空间不足"_s;
        case LibraryProblem::Busy:
            return u"文章库正被其他程序占用"_s;
        case LibraryProblem::Unreachable:
            return u"文章库文件无法读写"_s;
        case LibraryProblem::None:
        // problemOf() does not return Emptied, which only check() can find; it is listed to keep
        // the switch complete.
        case LibraryProblem::Emptied:
            break;
        }
    } catch (...) {
        // Not the database's: the caller's own text stands.
    }
    return std::nullopt;
}

} // namespace library_health
