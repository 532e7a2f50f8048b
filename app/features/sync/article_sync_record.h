#pragma once

#include "account/src/cloud/engine/sync_record_store.h"
#include "account/src/cloud/engine/wire_codec.h"
#include "account/src/utils/clock.h"
#include "app/core/database/tables/articles_table.h"

class AppDatabase;

// The text an article's last change is compared by: `updated_at`, or when that is empty the time
// of saving as local ISO 8601 text. The record file carries the same text.
QString articleUpdatedAtText(const ArticleRow& row);

// The articles table as the record sync engine sees it; tombstones included. Pulled rows keep the
// local Markdown path, cover image and local content version.
class ArticleRecordStore final : public SyncRecordStore<ArticleRow> {
public:
    ArticleRecordStore(AppDatabase& database, const Clock& clock);

    QCoro::Task<> clearSyncState() override;
    QCoro::Task<QList<ArticleRow>> getAllIncludingRemoved() override;
    QString idOf(const ArticleRow& row) const override { return row.id; }
    std::optional<QString> etagOf(const ArticleRow& row) const override { return row.remoteEtag; }
    QString syncStatusOf(const ArticleRow& row) const override { return row.syncStatus; }
    QString updatedAtOf(const ArticleRow& row) const override { return articleUpdatedAtText(row); }
    qint64 revisionOf(const ArticleRow& row) const override { return row.revision; }
    bool isRemovedOf(const ArticleRow& row) const override { return row.isRemoved; }
    QCoro::Task<bool> persistRemote(ArticleRow row, std::optional<qint64> seenRevision) override;
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 pushedRevision) override;

private:
    AppDatabase& database_;
    const Clock& clock_;
};

// The record file of an article: its metadata and reading state, no local paths and no sync
// bookkeeping. A record whose id cannot name a folder decodes to none.
class ArticleWireCodec final : public WireCodec<ArticleRow> {
public:
    // `clock` gives the time of saving of a record that carries none.
    explicit ArticleWireCodec(const Clock& clock)
        : clock_(clock)
    {}

    Json encode(const ArticleRow& row) const override;
    std::optional<ArticleRow> decode(const Json& object, std::optional<QString> etag,
                                     std::optional<QString> mtime) const override;

private:
    const Clock& clock_;
};
