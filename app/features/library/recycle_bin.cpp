// The recycle bin: purging articles to tombstones, the 30-day expiry, the listing and emptying. A
// purge deletes the article's annotations and collection links and turns its row into the tombstone
// that the article sync carries, all in one transaction; its folder is deleted afterwards, off the
// UI thread, and only when it is exactly "<data dir>/articles/<id>".
#include "app/features/library/recycle_bin.h"

#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/models/date_time_text.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_purge_rows.h"
#include "app/features/library/repository_columns.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

using namespace repository_columns;

namespace {

const QString kRevision = u"revision"_s;

constexpr qint64 kRetentionSeconds = 2'592'000;
constexpr qint64 kMicrosPerDay = 86'400'000'000;
constexpr int kRetentionDays = 30;

// An article in the recycle bin: removed, but not a purged tombstone.
Where inRecycleBin()
{
    return Where::eq(u"is_removed"_s, qint64(1)) && Where::ge(u"status"_s, qint64(0));
}

// When the article went into the bin: its last change, else its saved time.
qint64 deletionMicros(const ArticleRow& row)
{
    return isoTextToMicros(row.updatedAt).value_or(row.savedAt * 1000);
}

struct PurgeStamp {
    qint64 touchedAt = 0; // updated_at of the collections that lose a member
    QString updatedAt;    // updated_at of the tombstone
};

// The rows of one purge: annotations, links (touching their collections) and the tombstone. The
// article's annotation sync state stays as it is.
void purgeRows(DbSession& session, const QString& id, const PurgeStamp& stamp)
{
    const QStringList collectionIds = removePurgedArticleRows(session, id);
    CollectionsCompanion touch;
    touch.updatedAt = std::optional<qint64>(stamp.touchedAt);
    touch.syncStatus = u"pending"_s;
    for (const QString& collectionId : collectionIds)
        session.update(collectionsTable(), touch, Where::eq(kId, collectionId), {kRevision});

    ArticlesCompanion tombstone;
    tombstone.status = qint64(-1);
    tombstone.contentPath = std::nullopt;
    tombstone.coverImage = std::nullopt;
    tombstone.isRemoved = true;
    tombstone.updatedAt = stamp.updatedAt;
    tombstone.syncStatus = u"pending"_s;
    session.update(articlesTable(), tombstone, Where::eq(kId, id), {kRevision});
}

// Deletes "<data dir>/articles/<id>" with everything in it, when it is a folder there. The folder
// refuses a link in its place or in place of "articles", so an id or a link from outside can never
// turn the deletion onto other files. An error text, or "".
QString removeArticleFolder(const QString& dataDir, const QString& id)
{
    const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, id);
    if (!folder)
        return {};
    try {
        folder->remove();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The bytes of all files under the article's folder, links not followed; any error gives 0.
qint64 articleDiskBytes(const QString& dataDir, const QString& id)
{
    namespace fs = std::filesystem;
    const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, id);
    // Only what lies in the library counts.
    if (!folder || !folder->isInPlace())
        return 0;
    const fs::path root(QFile::encodeName(folder->path()).toStdString());
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root, error);
    if (error || !fs::exists(status) || fs::is_symlink(status))
        return 0;
    qint64 total = 0;
    fs::recursive_directory_iterator entry(root, fs::directory_options::none, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::file_status entryStatus = entry->symlink_status(error);
        if (error)
            return 0;
        if (fs::is_regular_file(entryStatus)) {
            const std::uintmax_t size = entry->file_size(error);
            if (error)
                return 0;
            total += qint64(size);
        }
    }
    return error ? 0 : total;
}

struct BinListing {
    std::vector<ArticleRow> rows;
    QHash<QString, int> highlights;
    QHash<QString, int> notes;
};

// The binned rows, most recently deleted first, with the annotation counts of the bin's screen.
BinListing readBinListing(DbSession& session)
{
    BinListing listing;
    listing.rows = session.select(articlesTable(),
                                  {.where = inRecycleBin(), .orderBy = {OrderTerm::desc(u"updated_at"_s)}});
    // Live highlights with their live thoughts; a query highlight without thoughts is an AI-query
    // trace and counts for nothing.
    static const QString highlightsSql =
        uR"(SELECT "h"."article_id" AS "article_id", "h"."origin" AS "origin",
 (SELECT COUNT(*) FROM "highlight_notes" AS "n" WHERE "n"."highlight_id" = "h"."id" AND "n"."is_removed" = 0) AS "thoughts"
 FROM "highlights" AS "h" JOIN "articles" AS "a" ON "a"."id" = "h"."article_id"
 WHERE "a"."is_removed" = 1 AND "a"."status" >= 0 AND "h"."is_removed" = 0)"_s;
    for (const SqlRow& row : session.query(highlightsSql)) {
        const qint64 thoughts = row.integer(u"thoughts");
        if (row.text(u"origin") == u"query"_s && thoughts == 0)
            continue;
        const QString articleId = row.text(u"article_id");
        listing.highlights[articleId] += 1;
        listing.notes[articleId] += int(thoughts);
    }
    static const QString notesSql =
        uR"(SELECT "n"."article_id" AS "article_id", COUNT(*) AS "c" FROM "article_notes" AS "n"
 JOIN "articles" AS "a" ON "a"."id" = "n"."article_id"
 WHERE "a"."is_removed" = 1 AND "a"."status" >= 0 AND "n"."is_removed" = 0 GROUP BY "n"."article_id")"_s;
    for (const SqlRow& row : session.query(notesSql))
        listing.notes[row.text(u"article_id")] += int(row.integer(u"c"));
    return listing;
}

} // namespace

RecycleBin::RecycleBin(LibraryStore& store)
    : store_(store)
{}

QCoro::Task<QStringList> RecycleBin::purgeArticles(std::function<QStringList(DbSession&)> pick)
{
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    const PurgeStamp stamp{.touchedAt = store_.uniqueMs(),
                           .updatedAt = store_.writeBookkeeping().updatedAt.value()};
    QCoro::Task<QStringList> writing =
        store_.database().transaction([pick = std::move(pick), stamp](DbSession& session) {
            const QStringList ids = pick(session);
            for (const QString& id : ids)
                purgeRows(session, id, stamp);
            return ids;
        });
    const QStringList ids = co_await std::move(writing);
    if (ids.isEmpty())
        co_return ids;
    QCoro::Task<QList<std::pair<QString, QString>>> removing = runInBackground([dataDir, ids] {
        QList<std::pair<QString, QString>> failures;
        for (const QString& id : ids) {
            const QString failure = removeArticleFolder(dataDir, id);
            if (!failure.isEmpty())
                failures.append({id, failure});
        }
        return failures;
    });
    const QList<std::pair<QString, QString>> failures = co_await std::move(removing);
    // A folder left behind does not undo the purge.
    for (const auto& [id, failure] : failures)
        UnifiedLog::warn(u"ArticleRepository"_s, u"purge article dir failed ("_s + id + u"): "_s + failure);
    co_return ids;
}

QCoro::Task<> RecycleBin::purge(QString id)
{
    QCoro::Task<QStringList> purging = purgeArticles([id](DbSession&) { return QStringList{id}; });
    co_await std::move(purging);
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_purged"_s, {.input = Json{{"id", id.toStdString()}}});
}

QCoro::Task<int> RecycleBin::purgeExpiredRecycleBin(std::optional<QDateTime> now)
{
    const QDateTime at = now ? *now : store_.clock().now();
    const qint64 cutoff = at.toMSecsSinceEpoch() * 1000 - kRetentionSeconds * 1'000'000;
    QCoro::Task<QStringList> purging = purgeArticles([cutoff](DbSession& session) {
        QStringList expired;
        for (const ArticleRow& row : session.select(articlesTable(), {.where = inRecycleBin()})) {
            if (deletionMicros(row) <= cutoff)
                expired.append(row.id);
        }
        return expired;
    });
    const QStringList purged = co_await std::move(purging);
    if (purged.isEmpty())
        co_return 0;
    store_.notifyDataChanged({.recycleBinOnly = true});
    UnifiedLog::behavior(u"recycle_bin_auto_purged"_s, {.output = Json{{"count", purged.size()}}});
    co_return int(purged.size());
}

QCoro::Task<QList<RecycleBinItem>> RecycleBin::listRecycleBin()
{
    const QDateTime now = store_.clock().now();
    // The list and the expiry agree: what is due goes before the list is read.
    QCoro::Task<int> expiring = purgeExpiredRecycleBin(now);
    co_await std::move(expiring);
    QCoro::Task<BinListing> reading =
        store_.database().run([](DbSession& session) { return readBinListing(session); });
    const BinListing listing = co_await std::move(reading);
    QList<RecycleBinItem> items;
    if (listing.rows.empty())
        co_return items;
    QStringList ids;
    for (const ArticleRow& row : listing.rows)
        ids.append(row.id);
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<QList<qint64>> measuring = runInBackground([dataDir, ids] {
        QList<qint64> sizes;
        for (const QString& id : ids)
            sizes.append(articleDiskBytes(dataDir, id));
        return sizes;
    });
    const QList<qint64> sizes = co_await std::move(measuring);
    const qint64 nowMicros = now.toMSecsSinceEpoch() * 1000;
    for (size_t i = 0; i < listing.rows.size(); ++i) {
        const ArticleRow& row = listing.rows[i];
        // Whole days gone, cut toward zero; a deletion time ahead of now leaves all 30.
        const qint64 daysGone = (nowMicros - deletionMicros(row)) / kMicrosPerDay;
        const int daysLeft = int(std::clamp<qint64>(kRetentionDays - daysGone, 1, kRetentionDays));
        items.append({.article = Article::fromRow(row),
                      .daysLeft = daysLeft,
                      .highlightCount = listing.highlights.value(row.id),
                      .noteCount = listing.notes.value(row.id),
                      .bytes = sizes[qsizetype(i)]});
    }
    co_return items;
}

QCoro::Task<int> RecycleBin::emptyRecycleBin()
{
    QCoro::Task<QStringList> purging = purgeArticles([](DbSession& session) {
        QStringList ids;
        for (const ArticleRow& row : session.select(articlesTable(), {.where = inRecycleBin()}))
            ids.append(row.id);
        return ids;
    });
    const QStringList purged = co_await std::move(purging);
    if (purged.isEmpty())
        co_return 0;
    store_.notifyDataChanged({.recycleBinOnly = true});
    UnifiedLog::behavior(u"recycle_bin_emptied"_s, {.output = Json{{"count", purged.size()}}});
    co_return int(purged.size());
}

QCoro::Task<int> RecycleBin::recycleBinCount()
{
    QCoro::Task<int> counting = store_.database().run(&RecycleBin::readRecycleBinCount);
    co_return co_await std::move(counting);
}

int RecycleBin::readRecycleBinCount(DbSession& session)
{
    auto statement = session.connection().prepare(
        uR"(SELECT COUNT(*) FROM "articles" WHERE "is_removed" = 1 AND "status" >= 0)"_s);
    return statement->step() ? int(statement->int64(0)) : 0;
}
