#pragma once

#include "account/src/cloud/engine/sync_record_store.h"
#include "account/src/cloud/engine/wire_codec.h"
#include "account/src/utils/clock.h"
#include "app/core/database/tables/articles_table.h"

class AppDatabase;

// The text an article's last change is compared by: `updated_at`, or when that is empty the time
// of saving as local ISO 8601 text with its offset. The record file carries the same text.
QString articleUpdatedAtText(const ArticleRow& row);

// What an article record says of its text: the text's version, whether the text of that version
// is in the storage, and which text it is (its hash) with which pictures. They only grow, whichever side wins
// the rest of the record: a detail edited on a device that had not yet heard of a newer text must not carry
// the older version back.
struct ArticleTextFacts {
    qint64 version = 0;
    bool stored = false;
    std::optional<QString> hash = std::nullopt;
    // The pictures sent with that text (ArticleRow::imageHashes).
    std::optional<QString> imageHashes = std::nullopt;

    static ArticleTextFacts of(const ArticleRow& row)
    {
        return {row.contentVersion, row.contentSynced, row.contentHash, row.imageHashes};
    }
    void applyTo(ArticleRow& row) const
    {
        row.contentVersion = version;
        row.contentSynced = stored;
        row.contentHash = hash;
        row.imageHashes = imageHashes;
    }
    bool operator==(const ArticleTextFacts&) const = default;
};

// The newer version with its own "stored", hash and pictures; at one version, stored once either
// side says so, named by the hash either side knows (of two, the greater), with the pictures named
// along with that hash (of two lists for one hash, the greater).
ArticleTextFacts mergedTextFacts(ArticleTextFacts local, ArticleTextFacts remote);

// The hash a record names a text by: SHA-256 of its bytes, in hex.
QString articleTextHash(const QByteArray& text);

// The articles table as the record sync engine sees it; tombstones included. Pulled rows keep the
// local Markdown path, cover image and local content version.
class ArticleRecordStore final : public SyncRecordStore<ArticleRow> {
public:
    ArticleRecordStore(AppDatabase& database, const Clock& clock);

    QCoro::Task<> clearSyncState() override;
    QCoro::Task<QList<ArticleRow>> getAllIncludingRemoved() override;
    QString idOf(const ArticleRow& row) const override { return row.id; }
    std::optional<QString> etagOf(const ArticleRow& row) const override { return row.remoteEtag; }
    // "pending_reading" (only the reading state changed) is pending too.
    QString syncStatusOf(const ArticleRow& row) const override;
    QString updatedAtOf(const ArticleRow& row) const override { return articleUpdatedAtText(row); }
    qint64 revisionOf(const ArticleRow& row) const override { return row.revision; }
    bool isRemovedOf(const ArticleRow& row) const override { return row.isRemoved; }
    bool yieldsToRemovalOf(const ArticleRow& row) const override;
    // A pulled record keeps the local text facts where they are newer, and then goes up again
    // (pending, its revision past both) so the storage learns them.
    QCoro::Task<bool> persistRemote(ArticleRow row, std::optional<qint64> seenRevision) override;
    QCoro::Task<std::optional<ArticleRow>> absorbRemote(ArticleRow local, ArticleRow remote) override;
    // Purged articles the storage never held, whose annotations may have gone up before the purge:
    // only their tombstone takes those annotations off the other devices.
    QCoro::Task<QSet<QString>> removalsToAnnounce() override;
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
