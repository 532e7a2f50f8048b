#include "app/features/library/library_snapshot.h"

#include "app/core/database/app_database.h"
#include "app/core/database/epoch_local_times.h"
#include "app/core/database/reads_at_once.h"
#include "app/features/library/article_columns.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Below this many rows one connection reads the list sooner than several would open.
constexpr qint64 kRowsReadInStretches = 4000;

} // namespace

QList<Article> readListedArticles(DbSession& session)
{
    // The rows are read straight into articles, in table order, and put in library order here
    // (saved time first, equal times in table order): letting SQLite sort would sort every column
    // of every row. A large library is read in stretches at once: turning its rows into articles
    // is most of a reload.
    static const QString sql = u"SELECT "_s + article_columns::selectList() +
                               u" FROM \"articles\" WHERE \"is_removed\" = 0 AND \"rowid\" BETWEEN ?1 AND ?2"
                               u" ORDER BY \"rowid\""_s;
    struct Part {
        std::vector<Article> articles;
        std::vector<qint64> savedAt;
    };
    const std::vector<reads_at_once::RowidRange> ranges =
        reads_at_once::splitRowids(session, u"articles"_s, kRowsReadInStretches);
    std::vector<Part> parts(ranges.size());
    const EpochLocalTimes times;
    std::vector<reads_at_once::Read> reads;
    for (size_t i = 0; i < ranges.size(); ++i) {
        reads.emplace_back([&part = parts[i], range = ranges[i], &times](DbSession& reader) {
            auto statement = reader.connection().prepare(sql);
            statement->bind(1, range.first);
            statement->bind(2, range.last);
            while (statement->step()) {
                part.savedAt.push_back(statement->int64(article_columns::kSavedAtColumn));
                part.articles.push_back(article_columns::read(*statement, 0, times));
            }
        });
    }
    reads_at_once::run(session, reads);
    std::vector<std::pair<qint64, Article*>> order;
    for (Part& part : parts) {
        for (size_t i = 0; i < part.articles.size(); ++i)
            order.emplace_back(part.savedAt[i], &part.articles[i]);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Article> articles;
    articles.reserve(qsizetype(order.size()));
    for (const auto& [savedAt, article] : order)
        articles.append(std::move(*article));
    return articles;
}

LibrarySnapshot readLibrarySnapshot(DbSession& session, const Clock& clock)
{
    LibrarySnapshot snapshot{.articles = readListedArticles(session), .annotations = {}};
    QStringList ids;
    ids.reserve(snapshot.articles.size());
    for (const Article& article : std::as_const(snapshot.articles))
        ids.append(article.id);
    snapshot.annotations = readAnnotationsOf(session, ids, clock);
    return snapshot;
}

QCoro::Task<LibrarySnapshot> readLibrarySnapshot(AppDatabase& database)
{
    const Clock* clock = &database.clock();
    QCoro::Task<LibrarySnapshot> reading =
        database.transaction([clock](DbSession& session) { return readLibrarySnapshot(session, *clock); });
    co_return co_await std::move(reading);
}
