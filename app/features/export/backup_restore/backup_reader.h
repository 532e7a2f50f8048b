#pragma once

#include "account/src/network/json_kit.h"
#include "app/features/export/backup_restore/import_types.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class BackupArchive;

// Reads a backup file (the ZIP archive or the JSON backup) into payloads, without touching the
// library: everything here is plain computation over the file, blocking, for the thread pool.
// Ids arrive from outside and become folder names and preference keys, so an article or
// collection whose id is no safe name (AppStoragePaths::isSafeArticleId) is unreadable; so is a
// value of the wrong type and an integer too large for its column.
namespace backup_reader {

// What the archive holds per article id: the name of its content.md entry and the names of its
// image entries in archive order.
struct ArchiveArticleFiles {
    QString contentEntry;
    QStringList imageEntries;
};
using ArchiveIndex = QHash<QString, ArchiveArticleFiles>;

// The file as read: everything of the preview but the decisions.
struct BackupReading {
    bool isZip = false;
    int version = 1;
    QList<ArticleImportPayload> payloads;
    QList<CollectionSyncRecord> collections;
    QList<ReadingSessionRow> readingSessions;
    QStringList warnings;
};

// ".zip" (any case) is an archive, ".json" is not; otherwise an archive when the file begins with
// "PK" (and has four bytes at least).
bool looksLikeZip(const QString& path);

// The Markdown body of a content.md that the archive writer made: the front matter (which holds
// "title:") and the empty lines after it taken away; any other text unchanged.
QString stripContentFrontmatter(const QString& text);
// The exact inverse for the bodies the archive writer wrote: its front matter and the one empty line
// after it, and the one line feed after the body, taken away; blank lines that begin the body stay.
// A content.md the writer did not make goes through stripContentFrontmatter.
QString archiveBody(const QString& contentMd);

// Epoch milliseconds of a number (its integer part) or of ISO 8601 text (local time without a
// zone); none otherwise. Throws ReadFailure for a number out of range.
std::optional<qint64> isoToMs(const Json* value);
// The ArticleSource value name, or "generic".
QString sourceFromBackup(const Json* value);

// A failure to read one entry; the text follows "跳过一条无法解析的…：".
class ReadFailure : public std::runtime_error {
public:
    explicit ReadFailure(const QString& text)
        : std::runtime_error(text.toStdString())
        , text_(text)
    {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// One article object; `index` is the archive's (null for a JSON file); `nowMs` stands in for
// missing times. Throws ReadFailure.
ArticleImportPayload parseArticle(const Json& object, const ArchiveIndex* index, qint64 nowMs);
// One collection object. Throws ReadFailure.
CollectionSyncRecord parseCollection(const Json& object, qint64 nowMs);
// One reading session object. Throws ReadFailure.
ReadingSessionRow parseReadingSession(const Json& object);

// The bytes to restore as the body: the exact bytes the backup carried, else the content.md entry
// of an archive when its body is not empty, else the article's own content. The entry is inflated
// here, held to what it claims. Throws UserFacingError.
std::optional<QByteArray> restoredContent(const ArticleImportPayload& payload, const BackupArchive* archive,
                                          const ImportLimits& limits);

// The whole file, read as it streams: only one article's JSON is held at a time. Throws
// ImportUnsupportedFormat with its message for the user, or another exception (UserFacingError where it has a
// text) for a file that cannot be read at all.
BackupReading readBackup(const QString& path, qint64 nowMs, const ImportLimits& limits = {});

} // namespace backup_reader
