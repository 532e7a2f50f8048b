/*
 * Works through the index's queue in passes that run one at a time. `schedule` starts a pass or
 * asks the running one for another round, and `run` repeats `indexBatch` until the queue yields
 * nothing, then merges the index if anything was written. A batch is read on the database, turned
 * into grams on the thread pool and written back in one transaction; no transaction is open while
 * files are read, so the stamps decide at the end whether the words still count. Waits go through
 * `boundTo`, which ends the coroutine with OwnerGone once the indexer is destroyed.
 */
#include "app/features/library/article_search_indexer.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_search_index.h"

#include <QByteArray>
#include <QList>
#include <QTimer>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Articles per batch: each batch is one short write on the database worker.
constexpr int kBatch = 64;

// Carries the stamp through the thread pool, so the write can tell whether the article was changed
// meanwhile.
struct IndexedArticle {
    qint64 stamp = 0;
    QString id;
    std::optional<QByteArray> words; // none: the file could not be read, for `failure`
    QString failure = {};
};

QList<IndexedArticle> wordsOfBatch(const QList<QueuedArticle>& batch, const QString& dataDir)
{
    QList<IndexedArticle> done;
    done.reserve(batch.size());
    const QString root = ArticleFolder::canonicalRootOf(dataDir);
    for (const QueuedArticle& queued : batch) {
        const SearchCandidate& article = queued.article;
        IndexedArticle result{.stamp = queued.stamp, .id = article.id, .words = std::nullopt};
        // Caught per article, so one bad file does not cost the batch its other results. The words
        // are stored only after the last piece, so a file that fails halfway never yields a
        // partial document.
        try {
            ArticleSearchIndex::ArticleWords words(article.title, article.excerpt);
            // An article without a file is indexed by title and excerpt alone. For one with a
            // file, the empty addContent call adds the separator even when the file is empty, as
            // `wordsOf` does for empty content.
            if (article.contentPath) {
                const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, article.id, root);
                if (!folder)
                    throw std::runtime_error("no article folder");
                // Piece by piece: a body of any size is indexed without being held whole.
                words.addContent({});
                folder->readContentInPieces(ArticleSearchIndex::kPieceBytes,
                                            [&words](QByteArrayView piece) { words.addContent(piece); });
            }
            result.words = words.finish();
        } catch (const std::exception& error) {
            // Told once per pass: a library moved without its folders would log each article.
            result.words = std::nullopt;
            result.failure = QString::fromUtf8(error.what());
        }
        done.append(std::move(result));
    }
    return done;
}

} // namespace

ArticleSearchIndexer::ArticleSearchIndexer(AppDatabase& database,
                                           std::function<QCoro::Task<QString>()> dataDirResolver,
                                           QObject* parent)
    : QObject(parent)
    , database_(database)
    , dataDirResolver_(std::move(dataDirResolver))
{}

void ArticleSearchIndexer::schedule()
{
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    startDetached(runScheduled(), u"ArticleSearchIndexer"_s);
}

QCoro::Task<> ArticleSearchIndexer::runScheduled()
{
    do {
        // Cleared before the pass, not after: a `schedule` call that arrives while it runs sets
        // the flag again and must earn another round.
        again_ = false;
        try {
            QCoro::Task<int> passing = run();
            co_await boundTo(this, std::move(passing));
        } catch (const OwnerGone&) {
            // The indexer no longer exists here, so this must come before the general handler,
            // which writes to members.
            throw;
        } catch (...) {
            // The queue stays as it is; the search reads those files, and the next pass tries again.
            running_ = false;
            // Follows the reset of running_, since a retry that found it still set would only ask
            // for another round of a pass that has ended.
            retryWhenBusy(std::current_exception());
            throw;
        }
    } while (again_);
    busyRetries_ = 0;
    running_ = false;
}

void ArticleSearchIndexer::retryWhenBusy(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        const bool busy = library_health::problemOf(error.kind()) == LibraryProblem::Busy;
        // Another program held the file past every wait: the pass comes again a little later
        // instead of waiting for the next change of the library.
        if (busy && busyRetries_ < kBusyRetries) {
            ++busyRetries_;
            // The waits grow by two seconds: 2, 4, 6, 8, then 10. After the fifth no timer is set,
            // and the count returns to zero only when a pass succeeds. With `this` as context, the
            // timer is dropped if the indexer is destroyed first.
            QTimer::singleShot(kBusyRetryDelay * busyRetries_, this, &ArticleSearchIndexer::schedule);
        }
    } catch (...) {
        // Any other failure waits for the next change, as before.
    }
}

QCoro::Task<int> ArticleSearchIndexer::run()
{
    if (!retried_) {
        retried_ = true;
        QCoro::Task<QString> resolving = dataDirResolver_();
        const QString dataDir = co_await boundTo(this, std::move(resolving));
        QCoro::Task<int> retrying = database_.transaction([dataDir](DbSession& session) {
            ArticleSearchIndex::claimDataDir(session, dataDir);
            ArticleSearchIndex::retryUnreadable(session);
            return 0;
        });
        co_await boundTo(this, std::move(retrying));
    }
    PassTally tally;
    for (;;) {
        QCoro::Task<qsizetype> batching = indexBatch(&tally);
        if (co_await boundTo(this, std::move(batching)) == 0)
            break;
    }
    if (tally.unreadable > 0)
        UnifiedLog::warn(
            u"ArticleSearchIndex"_s,
            u"%1 articles not indexed, their files unreadable (first: %2)"_s.arg(tally.unreadable)
                .arg(tally.firstUnreadable));
    const int indexed = tally.indexed;
    if (indexed > 0) {
        QCoro::Task<bool> weighing = database_.run([indexed](DbSession& session) {
            return ArticleSearchIndex::worthMergingWhole(session, indexed);
        });
        const bool whole = co_await boundTo(this, std::move(weighing));
        // Each step is a transaction of its own, so other writers get their turn between steps of
        // a long merge.
        for (;;) {
            QCoro::Task<bool> merging = database_.transaction(
                [whole](DbSession& session) { return ArticleSearchIndex::mergeStep(session, whole); });
            if (!co_await boundTo(this, std::move(merging)))
                break;
        }
    }
    co_return indexed;
}

QCoro::Task<qsizetype> ArticleSearchIndexer::indexBatch(PassTally* tally)
{
    QCoro::Task<QList<QueuedArticle>> reading =
        database_.run([](DbSession& session) { return ArticleSearchIndex::queued(session, kBatch); });
    const QList<QueuedArticle> batch = co_await boundTo(this, std::move(reading));
    if (batch.isEmpty())
        co_return 0;
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await boundTo(this, std::move(resolving));
    QCoro::Task<QList<IndexedArticle>> gramming =
        runInBackground([batch, dataDir] { return wordsOfBatch(batch, dataDir); });
    const QList<IndexedArticle> done = co_await boundTo(this, std::move(gramming));
    for (const IndexedArticle& article : done) {
        if (article.words)
            continue;
        // Results keep the queue's order, so the first one recorded is the unreadable article that
        // was queued earliest in the pass.
        if (tally->unreadable++ == 0)
            tally->firstUnreadable = article.id + u": "_s + article.failure;
    }
    // Every article of the batch either leaves the queue, is marked unreadable, or has already
    // been dealt with under its old stamp, so the next batch does not bring back the same entries.
    QCoro::Task<int> writing = database_.transaction([done](DbSession& session) {
        int written = 0;
        for (const IndexedArticle& article : done) {
            if (!article.words)
                ArticleSearchIndex::markUnreadable(session, article.stamp, article.id);
            else if (ArticleSearchIndex::writeQueued(session, article.stamp, article.id, *article.words))
                ++written;
        }
        return written;
    });
    tally->indexed += co_await boundTo(this, std::move(writing));
    // Counts what was taken, not what was written: 64 unreadable files add nothing to the indexed
    // total but still return 64, so `run` goes on to the articles behind them.
    co_return batch.size();
}
