#pragma once

#include "app/core/database/tables/annotation_sync_states_table.h"
#include "app/features/sync/annotation_bundle.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <optional>
#include <vector>

class AppDatabase;
class DbSession;

// The article's records as the database holds them, removed ones included (the bundle's own
// revision and time left empty); inside the caller's transaction.
ArticleAnnotationsBundle annotationRecordsOf(DbSession& session, const QString& articleId);
// Inserts or updates every record of `bundle` under its article, inside the caller's transaction.
void writeAnnotationRecords(DbSession& session, const ArticleAnnotationsBundle& bundle);

// The annotation sync's reads and writes of the library database: the articles' sync-state rows,
// the local bundle of an article, and the merged or pulled bundle written back. Every statement runs
// on the database worker.
class AnnotationBundleStore {
public:
    explicit AnnotationBundleStore(AppDatabase& database);

    // Every state row, and a new pending one for each article that has annotation rows but no
    // state row yet; sorted by article id.
    [[nodiscard]] QCoro::Task<std::vector<AnnotationSyncStateRow>> statesWithAnnotatedArticles();
    // The articles purged here: their annotations went with them and sync no more.
    struct PurgedArticles {
        QSet<QString> ids;
        // Those whose tombstone the storage holds: every device now learns of the purge from it, so
        // their bundles may leave the storage.
        QSet<QString> announced;
    };
    [[nodiscard]] QCoro::Task<PurgedArticles> purgedArticles();
    // The purged article's bundle is gone from the storage: its state row goes too.
    [[nodiscard]] QCoro::Task<> forgetPurged(QString articleId);
    // The article's records as the database holds them, removed ones included; revision and
    // updatedAt from `row` (updatedAt now in UTC when the row has none).
    [[nodiscard]] QCoro::Task<ArticleAnnotationsBundle> loadBundle(QString articleId,
                                                                   AnnotationSyncStateRow row);

    // The revision the run read for an article; none when it had no state row.
    using SeenRevision = std::optional<qint64>;
    struct Written {
        std::optional<QString> etag;
        std::optional<QString> mtime;
        QString syncStatus;
    };
    // Writes every record of `bundle` and its state row in one transaction, unless the article's
    // annotations changed since the run read them (its state row no longer has `seen`) or the
    // article was purged meanwhile: then nothing is written and the answer is false.
    [[nodiscard]] QCoro::Task<bool> persistBundle(ArticleAnnotationsBundle bundle, Written written,
                                                  SeenRevision seen);
    // The article's state row becomes synced with that revision, updatedAt and etag, unless its
    // annotations changed since the run read them (false).
    [[nodiscard]] QCoro::Task<bool> markSynced(QString articleId, qint64 revision, QString updatedAt,
                                               std::optional<QString> etag, SeenRevision seen);
    // Every article becomes pending and never synced with the storage; revisions stay.
    [[nodiscard]] QCoro::Task<> forgetRemoteState();

private:
    AppDatabase& database_;
};
