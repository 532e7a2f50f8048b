#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/core/database/tables/annotation_tables.h"
#include "app/core/database/tables/articles_table.h"
#include "app/core/database/tables/highlights_table.h"
#include "app/core/database/tables/reading_sessions_table.h"
#include "app/features/sync/collection_sync_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What a restore does with one article of a backup file.
enum class ImportAction { add, replace, skip };

// "ImportAction.add" and so on.
QString importActionText(ImportAction action);

// One article read from a backup file, with everything that hangs on it.
struct ArticleImportPayload {
    // The row to insert; its content path is set when the restore writes the content.
    ArticleRow row;
    QList<HighlightRow> highlights;
    QList<HighlightNoteRow> highlightNotes;
    QList<HighlightAiThreadRow> aiThreads;
    QList<ArticleNoteRow> articleNotes;
    // The bytes to write as content.md (the Markdown as UTF-8, or the exact bytes of a body that is
    // not valid UTF-8); empty writes an empty file, none writes none.
    std::optional<QByteArray> content;
    // Whether `content` holds the body's exact bytes as the backup carried them: they win over the
    // archive's entry.
    bool contentIsExact = false;
    // The archive's content.md entry of the article, inflated only when the article is restored;
    // its body, when not empty, wins over `content` unless that is exact (see
    // backup_reader::restoredContent).
    QString contentEntry;
    // The reader's translation to write beside it: the Chinese text and the meta as compact JSON;
    // none leaves a local file of that name as it is.
    std::optional<QString> translationZh;
    std::optional<QByteArray> translationMeta;
    // Full names of the archive entries that are its images; empty for a JSON file.
    QStringList imageEntries;
    // add: no local row of its id. replace: something of the backup's is newer here and is merged
    // in. skip: the library holds all of it already.
    ImportAction action = ImportAction::add;
    // The backup's row and files are written (it is new, or its row is the newer one); otherwise
    // only its annotations are merged into the local article.
    bool writesBackupRow = true;
    // The live local article of the same page under another id, which the restored one is folded
    // with once written; empty when there is none.
    QString sameLinkAs;
};

// What the analysis of a backup file found, shown before anything is written and handed back to
// the restore.
struct ImportPreview {
    QString file;
    bool isZip = false;
    // "v" and the format version.
    QString formatLabel;
    // The readable articles and collections, in file order.
    QList<ArticleImportPayload> payloads;
    QList<CollectionSyncRecord> collections;
    // Added to the local ones; a session the library holds already is not added twice.
    QList<ReadingSessionRow> readingSessions;
    // Thoughts on highlights plus article notes, over all payloads.
    qsizetype totalNotes = 0;
    qsizetype totalImages = 0;
    // One text per entry that could not be read: articles first, then collections, then reading
    // sessions.
    QStringList warnings;

    qsizetype willAdd() const { return count(ImportAction::add); }
    qsizetype willReplace() const { return count(ImportAction::replace); }
    qsizetype willSkip() const { return count(ImportAction::skip); }
    // Restored articles that become one with a local article of the same page.
    qsizetype willJoinSameLink() const;
    qsizetype totalHighlights() const;
    qsizetype totalAiThreads() const;

private:
    qsizetype count(ImportAction action) const;
};

// What a restore wrote.
struct ImportResult {
    int added = 0;
    int replaced = 0;
    int skipped = 0;
    int failed = 0;
    // Failed articles and collections, then the entries the analysis could not read.
    QStringList errors;

    bool hasError() const { return !errors.isEmpty(); }
    // "<lead>：新增 a · 覆盖 r · 跳过 s", then "（f 篇失败）" when anything could not be restored.
    QString summaryText(const QString& lead) const;
};

// The id of a backup record that carries none: `prefix` and a hash of what identifies the record
// (its parent's id, its text, its position), so restoring one backup twice gives the same ids.
// `taken` holds the ids given so far in the same article; a second record of the same facts gets
// the next free suffix.
QString derivedRecordId(const QString& prefix, const QStringList& facts, const QSet<QString>& taken);

// A file that is no backup this app can read; the message is for the user as it stands.
class ImportUnsupportedFormat : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
    // "ImportUnsupportedFormat(<message>)".
    QString toString() const;
};

// How much a backup may inflate to, set from the largest library the app serves (50,000 articles of
// about 20 KB with their pictures): no body the app saved is larger than a page it fetches (30 MB
// at most), no picture larger than one it downloads (30 MB), and such a library's bodies come to
// about 1 GB. The bytes are counted while they are read, whatever the archive claims, and an
// archive's own claims are held to these caps before anything is read.
struct ImportLimits {
    // One content.md.
    qint64 maxTextEntryBytes = qint64(32) << 20;
    // One article's part of metadata.json or of a JSON backup (its body inline and its
    // annotations); the whole file is read as it streams, one article at a time.
    qint64 maxArticleDataBytes = qint64(64) << 20;
    qint64 maxImageBytes = qint64(32) << 20;
    // All content.md entries of an archive together, and all its pictures together.
    qint64 maxTotalTextBytes = qint64(2) << 30;
    qint64 maxTotalImageBytes = qint64(64) << 30;
};

// "32 MB", "2 GB": a cap as the messages name it.
QString importCapText(qint64 bytes);
