/*
 * Fills a database with generated articles, highlights and notes whose counts and texts follow
 * from the row number alone, so each run measures the same amount of data. Only the times depend
 * on the moment of filling. BinnedAnnotatedHome builds a library home, fills it this way with a
 * recycle bin and prints the totals.
 */
#include "bench/annotated_library.h"

#include "app/core/database/iso_time.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kDayMs = 86'400'000;

} // namespace

void fillAnnotatedLibrary(AppDatabase& db, const AnnotatedLibrary& library)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString today = isoLocalText(QDateTime::currentDateTime());
    // Rows from `articles` up to `total` are the binned ones.
    const int total = library.withRecycleBin ? 2 * library.articles : library.articles;
    // One transaction holds all the rows, and waitFor returns only when it has ended, so a caller
    // can measure straight away.
    QCoro::waitFor(db.transaction([now, today, total, articles = library.articles](DbSession& s) {
        for (int i = 0; i < total; ++i) {
            const bool binned = i >= articles;
            const QString id = QString::number(1'700'000'000'000LL + i);
            // Articles lie 48 minutes apart, so 10,000 of them reach back about 333 days. The
            // modulo gives a binned article the same time as its live counterpart.
            const qint64 savedAt = now - qint64(i % articles) * kDayMs / 30;
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s, savedAt,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s,
                                           .status = qint64(i % 3),
                                           .updatedAt = today,
                                           .isRemoved = binned}));
            // Binned articles get no highlights or notes.
            if (binned)
                continue;
            for (int h = 0; h < kAnnotatedHighlightsPerArticle; ++h) {
                const QString highlightId = u"hl-%1-%2"_s.arg(i).arg(h);
                // The two highlights are a minute apart, at 0.3 and 0.6 of the article.
                s.insert(highlightsTable(),
                         HighlightsCompanion::insert(highlightId, id,
                                                     u"值得划下来的一句话，关于慢慢读书与认真思考。"_s,
                                                     savedAt + h * 60'000, {.percentage = 0.3 + 0.3 * h}));
                if (h == 0)
                    s.insert(highlightNotesTable(),
                             HighlightNotesCompanion::insert(u"note-%1"_s.arg(i), highlightId,
                                                             u"读到这里想到的事情。"_s, savedAt + 90'000));
            }
            if (i % 5 == 0)
                s.insert(articleNotesTable(),
                         ArticleNotesCompanion::insert(u"anote-%1"_s.arg(i), id, u"全篇札记"_s,
                                                       savedAt + 120'000));
        }
    }));
}

// The theme is built from home.preferences, so `home` must stay declared before `theme`.
BinnedAnnotatedHome::BinnedAnnotatedHome(const QString& folder, int articles)
    : home(folder)
    , theme(home.preferences)
{
    fillAnnotatedLibrary(home.db, {.articles = articles, .withRecycleBin = true});
    std::printf("library of %d articles with %d highlights, and %d articles in the recycle bin\n", articles,
                articles * kAnnotatedHighlightsPerArticle, articles);
}
