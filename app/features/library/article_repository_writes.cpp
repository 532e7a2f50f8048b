// The repository's writes of reading state and the moves into and out of the recycle bin. Each
// runs its statements in one transaction, then announces the change, then logs.
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Changes an article's star, status, reading progress and removed flag in the database. Each
// public method first resolves the path of the article's body file, then prepares a companion of
// changed columns from the store's bookkeeping. Inside the transaction it reads the current row,
// lets correctContentPath amend the companion, and updates the row. Notice and log entry come
// after the transaction has been awaited, so an exception from it skips both. Star, status and
// progress writes hand the reread row to notifyRowChanged, while removal and restoring call the
// store's general notifyDataChanged.
std::optional<ArticleRow> rowOf(DbSession& session, const QString& id)
{
    return session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)});
}

// A row of a moved or copied library names its body where the library used to be; its body is
// read from the article's folder here, and the write names it there from now on.
void correctContentPath(ArticlesCompanion& changes, const ArticleRow& row, const QString& contentFile)
{
    // Three cases leave the companion alone: a row that names no body gets none here, an empty
    // contentFile means the folder could not be resolved, and an equal path needs no write.
    if (row.contentPath && !contentFile.isEmpty() && *row.contentPath != contentFile)
        changes.contentPath = std::optional<QString>(contentFile);
}

} // namespace

// The id is taken by value so that the coroutine frame owns it across suspension; a reference
// could outlive the caller's string.
QCoro::Task<QString> ArticleRepository::contentFileOf(QString id)
{
    // The first call fetches the resolver, the second runs it and yields the task awaited below.
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, id);
    // An empty string stands for "no folder for this id"; correctContentPath then keeps the path
    // the row has.
    co_return folder ? folder->contentFilePath() : QString();
}

QCoro::Task<bool> ArticleRepository::toggleStar(QString id)
{
    QCoro::Task<QString> locating = contentFileOf(id);
    const QString contentFile = co_await std::move(locating);
    ArticlesCompanion changes = store_.writeBookkeeping();
    // Reading the old star and writing its opposite share one transaction, so the flip rests on
    // the value it replaces. The lambda is mutable because it completes its own copy of the
    // companion.
    QCoro::Task<std::optional<ArticleRow>> writing = database_.transaction(
        [id, changes, contentFile](DbSession& session) mutable -> std::optional<ArticleRow> {
            const std::optional<ArticleRow> row = rowOf(session, id);
            if (!row)
                return std::nullopt;
            // Any value other than 1 counts as unstarred and becomes 1.
            changes.starred = row->starred == 1 ? 0 : 1;
            correctContentPath(changes, *row, contentFile);
            updateArticleRow(session, id, changes);
            // Read again after the update, so the caller gets the row as stored rather than the
            // requested changes.
            return rowOf(session, id);
        });
    const std::optional<ArticleRow> written = co_await std::move(writing);
    // No such article: false is returned without notice or log entry, the same result as for a
    // star just taken off.
    if (!written)
        co_return false;
    const qint64 starred = written->starred;
    notifyRowChanged(written);
    UnifiedLog::behavior(u"article_star_toggled"_s,
                         {.input = Json{{"id", id.toStdString()}}, .output = Json{{"starred", starred}}});
    co_return starred == 1;
}

QCoro::Task<> ArticleRepository::updateStatus(QString id, ArticleStatus status)
{
    QCoro::Task<QString> locating = contentFileOf(id);
    const QString contentFile = co_await std::move(locating);
    ArticlesCompanion changes = store_.writeBookkeeping();
    changes.status = static_cast<qint64>(status);
    QCoro::Task<std::optional<ArticleRow>> writing =
        database_.transaction([id, changes, contentFile](DbSession& session) mutable {
            if (const std::optional<ArticleRow> row = rowOf(session, id))
                correctContentPath(changes, *row, contentFile);
            updateArticleRow(session, id, changes);
            return rowOf(session, id);
        });
    const std::optional<ArticleRow> written = co_await std::move(writing);
    // Announced and logged whether or not a row matched.
    notifyRowChanged(written);
    UnifiedLog::behavior(
        u"article_status_updated"_s,
        {.input = Json{{"id", id.toStdString()}, {"status", articleStatusName(status).toStdString()}}});
}

QCoro::Task<> ArticleRepository::updateReadProgress(QString id, int statusCode, double progress)
{
    // Out-of-range progress is pulled to the nearest end: 1.3 becomes 1.0 and -0.2 becomes 0.0.
    const double clamped = std::clamp(progress, 0.0, 1.0);
    QCoro::Task<QString> locating = contentFileOf(id);
    const QString contentFile = co_await std::move(locating);
    ArticlesCompanion changes = store_.writeBookkeeping();
    changes.status = qint64(statusCode);
    changes.lastReadAt = std::optional<qint64>(clock_.nowMs());
    QCoro::Task<std::optional<ArticleRow>> writing =
        database_.transaction([id, statusCode, clamped, changes, contentFile](DbSession& session) mutable {
            const std::optional<ArticleRow> row = rowOf(session, id);
            if (row)
                correctContentPath(changes, *row, contentFile);
            // Reading alone must not undo a removal made on another device; a change of any other
            // kind not yet synced keeps its full weight.
            if (row && row->syncStatus != u"pending"_s)
                changes.syncStatus = kArticleReadingOnlyPending;
            const double stored = row ? row->readProgress : 0.0;
            // A read article never loses progress.
            const double written = statusCode == 2 && stored > clamped ? stored : clamped;
            changes.readProgress = written;
            updateArticleRow(session, id, changes);
            return rowOf(session, id);
        });
    const std::optional<ArticleRow> written = co_await std::move(writing);
    notifyRowChanged(written);
    UnifiedLog::behavior(
        u"read_progress_saved"_s,
        {.input = Json{{"id", id.toStdString()}},
         .output = Json{{"progress", written ? written->readProgress : clamped}, {"status", statusCode}}});
}

QCoro::Task<> ArticleRepository::deleteArticle(QString id)
{
    QCoro::Task<QString> locating = contentFileOf(id);
    const QString contentFile = co_await std::move(locating);
    ArticlesCompanion changes = store_.writeBookkeeping();
    changes.isRemoved = true;
    QCoro::Task<> writing = database_.transaction([id, changes, contentFile](DbSession& session) mutable {
        const std::optional<ArticleRow> row = rowOf(session, id);
        // A purged tombstone is final: it never returns to the recycle bin.
        if (!row || rowStateOf(*row) == ArticleRowState::Tombstone)
            return;
        // Negative statuses are raised to 0 and others kept: -1 becomes 0, 2 stays 2. It needs the
        // current row, hence its place inside the transaction.
        changes.status = std::max<qint64>(row->status, 0);
        correctContentPath(changes, *row, contentFile);
        updateArticleRow(session, id, changes);
    });
    co_await std::move(writing);
    // The transaction returns no result, so this and the log entry also follow when the lambda
    // left without writing.
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_deleted"_s,
                         {.input = Json{{"id", id.toStdString()}, {"mode", "recycle_bin"}}});
}

QCoro::Task<std::optional<Article>> ArticleRepository::restore(QString id)
{
    QCoro::Task<QString> locating = contentFileOf(id);
    const QString contentFile = co_await std::move(locating);
    ArticlesCompanion changes = store_.writeBookkeeping();
    changes.isRemoved = false;
    QCoro::Task<std::optional<ArticleRow>> writing = database_.transaction(
        [id, changes, contentFile](DbSession& session) mutable -> std::optional<ArticleRow> {
            const std::optional<ArticleRow> row = rowOf(session, id);
            // Only a row now in the recycle bin can come back; a missing, live or tombstoned one
            // is left unwritten, and the caller gets nullopt with no notice or log entry.
            if (!row || rowStateOf(*row) != ArticleRowState::InRecycleBin)
                return std::nullopt;
            correctContentPath(changes, *row, contentFile);
            updateArticleRow(session, id, changes);
            return rowOf(session, id);
        });
    const std::optional<ArticleRow> restored = co_await std::move(writing);
    if (!restored)
        co_return std::nullopt;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_restored"_s, {.input = Json{{"id", id.toStdString()}}});
    co_return Article::fromRow(*restored);
}
