// Read-only queries of the repository: the reading statistics with the streak of active days, the
// daily activity of the last 370 days, and the full-text search. None writes, logs an event or
// announces. The search matches the article files on the thread pool, never on the UI thread.
#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentMap>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kActivityDays = 370;

struct LibraryFigures {
    int total = 0;
    int reading = 0;
    int read = 0;
    QSet<QString> lastReadDays;
    int highlights = 0;
    int notes = 0;
    int recycleBin = 0;
};

int countOf(DbSession& session, const QString& sql)
{
    const std::vector<SqlRow> rows = session.query(sql);
    return rows.empty() ? 0 : int(rows.front().optionalInteger(u"c").value_or(0));
}

// The statistics' figures over live articles, as the library list would give them: a status other
// than reading or read counts as unread.
LibraryFigures readLibraryFigures(DbSession& session)
{
    LibraryFigures figures;
    const std::vector<SqlRow> counts = session.query(
        uR"(SELECT COUNT(*) AS "total", COALESCE(SUM("status" = 1), 0) AS "reading", COALESCE(SUM("status" = 2), 0) AS "read"
 FROM "articles" WHERE "is_removed" = 0)"_s);
    if (!counts.empty()) {
        figures.total = int(counts.front().integer(u"total"));
        figures.reading = int(counts.front().integer(u"reading"));
        figures.read = int(counts.front().integer(u"read"));
    }
    for (
        const SqlRow& row : session.query(
            uR"(SELECT "last_read_at" FROM "articles" WHERE "is_removed" = 0 AND "last_read_at" IS NOT NULL)"_s))
        figures.lastReadDays.insert(
            ArticleRepository::localDayKey(QDateTime::fromMSecsSinceEpoch(row.integer(u"last_read_at"))));
    figures.highlights = countOf(
        session,
        uR"(SELECT COUNT(*) AS "c" FROM "highlights" AS "h" JOIN "articles" AS "a" ON "a"."id" = "h"."article_id"
 WHERE "h"."is_removed" = 0 AND "a"."is_removed" = 0)"_s);
    figures.notes = countOf(
        session,
        uR"(SELECT COUNT(*) AS "c" FROM "article_notes" AS "n" JOIN "articles" AS "a" ON "a"."id" = "n"."article_id"
 WHERE "n"."is_removed" = 0 AND "a"."is_removed" = 0)"_s);
    figures.recycleBin = countOf(
        session, uR"(SELECT COUNT(*) AS "c" FROM "articles" WHERE "is_removed" = 1 AND "status" >= 0)"_s);
    return figures;
}

struct DayCounts {
    QMap<QString, qint64> saved;
    QMap<QString, qint64> highlights;
    QMap<QString, qint64> notes;
};

QMap<QString, qint64> countsPerDay(DbSession& session, const QString& sql, qint64 sinceMs)
{
    QMap<QString, qint64> counts;
    for (const SqlRow& row : session.query(sql, {u"unixepoch"_s, u"localtime"_s, sinceMs})) {
        const std::optional<QString> day = row.optionalText(u"d");
        const qint64 count = row.optionalInteger(u"c").value_or(0);
        if (day && count > 0)
            counts[*day] += count;
    }
    return counts;
}

QString dayKeyOf(const QDate& day)
{
    return u"%1-%2-%3"_s.arg(day.year())
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(day.day(), 2, 10, QChar(u'0'));
}

QHash<QString, Article> liveArticlesById(DbSession& session, const QStringList& ids)
{
    // Bounded statements, however many articles matched.
    constexpr qsizetype chunk = 500;
    QHash<QString, Article> articles;
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const QStringList part = ids.mid(from, chunk);
        const std::vector<SqlValue> values(part.cbegin(), part.cend());
        for (const ArticleRow& row :
             session.select(articlesTable(),
                            {.where = Where::in(u"id"_s, values) && Where::eq(u"is_removed"_s, qint64(0))}))
            articles.insert(row.id, Article::fromRow(row));
    }
    return articles;
}

// The hits in library order: the matched candidates with their rows, read now, so that an article
// moved to the recycle bin meanwhile is no hit any more.
QList<ArticleSearchResult> collectSearchHits(DbSession& session, const QList<SearchCandidate>& candidates,
                                             const QList<ArticleMatch>& matches)
{
    QStringList hitIds;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ArticleMatch& match = matches[i];
        if (!match.readError.isEmpty()) {
            UnifiedLog::warn(u"ArticleRepository"_s, u"search read content failed ("_s + candidates[i].id +
                                                         u"): "_s + match.readError);
        } else if (match.field) {
            hitIds.append(candidates[i].id);
        }
    }
    QList<ArticleSearchResult> hits;
    if (hitIds.isEmpty())
        return hits;
    const QHash<QString, Article> articles = liveArticlesById(session, hitIds);
    hits.reserve(articles.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ArticleMatch& match = matches[i];
        const auto article = articles.constFind(candidates[i].id);
        if (match.field && match.readError.isEmpty() && article != articles.cend())
            hits.append({.article = *article, .field = *match.field, .snippet = match.snippet});
    }
    return hits;
}

} // namespace

QString ArticleRepository::localDayKey(const QDateTime& time)
{
    return dayKeyOf(time.date());
}

int ArticleRepository::streakFromDays(const QSet<QString>& days, const QDateTime& now)
{
    // Calendar steps, not 24-hour ones: month ends, year ends and clock changes are one day each.
    QDate day = now.date();
    if (!days.contains(dayKeyOf(day))) {
        // No activity yet today does not break a streak that ran until yesterday.
        day = day.addDays(-1);
        if (!days.contains(dayKeyOf(day)))
            return 0;
    }
    int streak = 0;
    while (days.contains(dayKeyOf(day))) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

QCoro::Task<ReadingStats> ArticleRepository::getReadingStats()
{
    const QDateTime now = clock_.now();
    QCoro::Task<LibraryFigures> reading =
        database_.run([](DbSession& session) { return readLibraryFigures(session); });
    const LibraryFigures figures = co_await std::move(reading);
    QCoro::Task<qint64> summing = database_.readingSessionsDao().totalDurationMs();
    const qint64 totalMs = co_await std::move(summing);
    QCoro::Task<QSet<QString>> collecting = database_.readingSessionsDao().activeLocalDays();
    QSet<QString> activeDays = co_await std::move(collecting);
    activeDays.unite(figures.lastReadDays);
    co_return ReadingStats{.total = figures.total,
                           .unread = figures.total - figures.reading - figures.read,
                           .reading = figures.reading,
                           .read = figures.read,
                           .highlights = figures.highlights,
                           .notes = figures.notes,
                           .streakDays = streakFromDays(activeDays, now),
                           .readingHours = double(totalMs) / 3'600'000.0,
                           .recycleBin = figures.recycleBin};
}

QCoro::Task<QMap<QString, DailyActivity>> ArticleRepository::getDailyActivity()
{
    const QDateTime midnight(clock_.now().date(), QTime(0, 0));
    const qint64 sinceMs = midnight.toMSecsSinceEpoch() - kActivityDays * 86'400'000;
    QCoro::Task<QMap<QString, qint64>> summing = database_.readingSessionsDao().dailyDurationMs(sinceMs);
    const QMap<QString, qint64> readingMs = co_await std::move(summing);
    QCoro::Task<DayCounts> counting = database_.run([sinceMs](DbSession& session) {
        return DayCounts{
            .saved = countsPerDay(session,
                                  u"SELECT date(saved_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM articles "
                                  u"WHERE saved_at >= ? AND is_removed = 0 GROUP BY d"_s,
                                  sinceMs),
            .highlights =
                countsPerDay(session,
                             u"SELECT date(created_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM highlights "
                             u"WHERE created_at >= ? AND is_removed = 0 GROUP BY d"_s,
                             sinceMs),
            .notes =
                countsPerDay(session,
                             u"SELECT date(created_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM article_notes "
                             u"WHERE created_at >= ? AND is_removed = 0 GROUP BY d"_s,
                             sinceMs)};
    });
    const DayCounts counts = co_await std::move(counting);
    QMap<QString, DailyActivity> days;
    for (auto it = readingMs.cbegin(); it != readingMs.cend(); ++it)
        days[it.key()].readingMs += it.value();
    for (auto it = counts.saved.cbegin(); it != counts.saved.cend(); ++it)
        days[it.key()].saved += int(it.value());
    for (auto it = counts.highlights.cbegin(); it != counts.highlights.cend(); ++it)
        days[it.key()].highlights += int(it.value());
    for (auto it = counts.notes.cbegin(); it != counts.notes.cend(); ++it)
        days[it.key()].notes += int(it.value());
    co_return days;
}

QCoro::Task<QList<ArticleSearchResult>> ArticleRepository::search(QString query)
{
    const QString q = query.trimmed();
    QList<ArticleSearchResult> hits;
    if (q.isEmpty())
        co_return hits;
    const std::weak_ptr<const bool> alive = alive_;
    const auto stopIfGone = [&alive] {
        if (alive.expired())
            throw OwnerGone();
    };
    // The files are read from the article folders of this library, whatever path the rows store.
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    stopIfGone();
    // The live articles in library order, newest saved first, with just what is matched: those the
    // index cannot rule out.
    QCoro::Task<QList<SearchCandidate>> reading =
        database_.run([needle = q.toLower(), dataDir](DbSession& session) {
            std::optional<QList<SearchCandidate>> found =
                ArticleSearchIndex::candidates(session, needle, dataDir);
            return found ? std::move(*found) : ArticleSearchIndex::allCandidates(session);
        });
    QList<SearchCandidate> candidates = co_await std::move(reading);
    stopIfGone();
    // Awaiting a mapped future over nothing reads a result that is not there.
    if (candidates.isEmpty())
        co_return hits;
    // Making the matcher looks at every code point's case once per process: off the UI thread too,
    // with the data directory resolved once for all the files.
    QCoro::Task<std::pair<ArticleTextMatcher, QString>> preparing = runInBackground(
        [q, dataDir] { return std::pair(ArticleTextMatcher(q), ArticleFolder::canonicalRootOf(dataDir)); });
    const std::pair<ArticleTextMatcher, QString> prepared = co_await std::move(preparing);
    stopIfGone();
    const ArticleTextMatcher& matcher = prepared.first;
    const QString& root = prepared.second;
    // The files are read in parallel on the thread pool; the results come back in library order.
    QFuture<ArticleMatch> matching =
        QtConcurrent::mapped(candidates, [matcher, dataDir, root](const SearchCandidate& candidate) {
            const std::optional<ArticleFolder> body =
                candidate.contentPath ? ArticleFolder::of(dataDir, candidate.id, root) : std::nullopt;
            return matcher.match(candidate.title, candidate.excerpt, body);
        });
    co_await matching;
    stopIfGone();
    // The hits are gathered on the database thread, and what they were gathered from is freed
    // there: over a large library these are thousands of copies the UI thread need not make.
    QCoro::Task<QList<ArticleSearchResult>> collecting =
        database_.run([matching, candidates = std::move(candidates)](DbSession& session) mutable {
            const QList<SearchCandidate> ours = std::exchange(candidates, {});
            const QList<ArticleMatch> matches = matching.results();
            matching = {};
            return collectSearchHits(session, ours, matches);
        });
    matching = {};
    hits = co_await std::move(collecting);
    co_return hits;
}
