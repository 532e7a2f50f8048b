// Repairs of libraries written by older versions, run at start-up after the guide is seeded.
#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/legacy_image_relocator.h"

#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Set once the backfill has gone through, so later starts skip the query over the articles.
const QString kBackfillDoneKey = u"article_source_backfill_done"_s;

} // namespace

// Gives articles with the generic source the one that their URL points to. A null argument means
// the repository's own preferences. The done flag is written last, so a run that throws is
// repeated at the next start and then finds just the rows that are still generic.
QCoro::Task<> ArticleRepository::backfillSources(Preferences* preferences)
{
    Preferences& store = preferences ? *preferences : preferences_;
    if (store.getBool(kBackfillDoneKey).value_or(false))
        co_return;

    const ArticlesCompanion bookkeeping = store_.writeBookkeeping();
    const QString generic = ArticleSource(ArticleSource::Generic).name();
    QCoro::Task<int> writing = database_.transaction([generic, bookkeeping](DbSession& session) {
        // Chosen by source alone, so articles in the recycle bin are corrected too.
        const std::vector<ArticleRow> rows =
            session.select(articlesTable(), {.where = Where::eq(u"source"_s, generic)});
        int count = 0;
        for (const ArticleRow& row : rows) {
            if (row.url.isEmpty())
                continue;
            const ArticleSource source = ArticleSource::fromUrl(row.url);
            // The URL tells no more than the row already says; skipping it keeps an unchanged
            // article from being written.
            if (source == ArticleSource::Generic)
                continue;
            // Each row starts from the same bookkeeping values and adds its own source.
            ArticlesCompanion changes = bookkeeping;
            changes.source = source.name();
            updateArticleRow(session, row.id, changes);
            ++count;
        }
        return count;
    });
    const int count = co_await std::move(writing);
    // A run that changed nothing stays quiet, yet still sets the flag below.
    if (count > 0) {
        UnifiedLog::behavior(u"article_source_backfill"_s, {.output = Json{{"count", count}}});
        store_.notifyDataChanged();
    }
    store.setBool(kBackfillDoneKey, true);
}

// Unlike backfillSources it keeps no done flag: each call looks again and ends early when no
// folder was moved.
QCoro::Task<ArticleRepository::RelocatedImages> ArticleRepository::relocateLegacyImages()
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString legacyRoot = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (legacyRoot.isEmpty()) {
        UnifiedLog::warn(u"ArticleRepository"_s,
                         u"legacy image root unavailable: "_s + u"no documents directory"_s);
        co_return RelocatedImages{};
    }
    // The first pair of brackets fetches the resolver, the second runs it.
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<LegacyImageRelocation> moving =
        runInBackground([dataDir, legacyRoot] { return relocateLegacyImageDirs(dataDir, legacyRoot); });
    const LegacyImageRelocation moved = co_await std::move(moving);
    if (moved.articleIds.isEmpty())
        co_return RelocatedImages{};

    // Comes after the move, because the new cover is chosen from the files now in the article's
    // folder.
    QCoro::Task<> marking = markContentForResync(moved.articleIds);
    co_await std::move(marking);
    const RelocatedImages counts{int(moved.articleIds.size()), moved.files};
    UnifiedLog::behavior(
        u"legacy_images_relocated"_s,
        {.input = Json{{"articles", counts.articles}, {"files", counts.files}}, .ms = stopwatch.elapsed()});
    co_return counts;
}

// Each article gets its own transaction, and one notice follows at the end. An id without a live
// row is skipped.
QCoro::Task<> ArticleRepository::markContentForResync(QList<QString> articleIds)
{
    for (const QString& id : articleIds) {
        QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(id);
        const std::optional<ArticleRow> row = co_await std::move(reading);
        if (!row || row->isRemoved)
            continue;
        QCoro::Task<std::optional<QString>> choosing = firstLocalImageInDir(id);
        const std::optional<QString> cover = co_await std::move(choosing);
        ArticlesCompanion changes = store_.writeBookkeeping();
        changes.coverImage = cover;
        changes.contentSynced = false;
        // An empty optional is assigned so that the hash is cleared; a field left unset would keep
        // the old one.
        changes.contentHash = std::optional<QString>();
        // The lambda is mutable because it completes its own copy of the changes with the version
        // numbers.
        QCoro::Task<> writing = database_.transaction([id, changes](DbSession& session) mutable {
            // Read again inside the transaction, since the row may have been changed or removed
            // while the folder was searched for a cover.
            const std::optional<ArticleRow> current =
                session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)});
            if (!current || current->isRemoved)
                return;
            // Both numbers come from the row just read: content version 4 becomes 5 in both
            // columns, even if the first reading above still showed 3.
            changes.contentVersion = current->contentVersion + 1;
            changes.localContentVersion = current->contentVersion + 1;
            updateArticleRow(session, id, changes);
        });
        co_await std::move(writing);
    }
    store_.notifyDataChanged();
}
