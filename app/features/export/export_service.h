#pragma once

#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/library_export/article_export_bundle.h"
#include "app/features/export/library_export/export_progress.h"
#include "app/features/export/library_export/library_extras.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class AppDatabase;
class ArticleRepository;
class Clock;
class Preferences;

// Counts of the library for the data screen.
struct ExportAssetStats {
    qint64 articleCount = 0;
    // Highlights that are not AI query traces, and the thoughts on them.
    qint64 highlightCount = 0;
    qint64 thoughtCount = 0;
    qint64 articleNoteCount = 0;
    // Every content file and the plain files directly in the images folder beside it.
    qint64 diskBytes = 0;

    // "0 KB" below 1 byte, "x.xx MB" from 1,048,576 bytes on, else "x.x KB".
    QString formattedDiskSize() const { return formatDiskSize(diskBytes); }
    static QString formatDiskSize(qint64 bytes);

    bool operator==(const ExportAssetStats&) const = default;
};

// Writes the library's export files into the app's private temp folder (owner-only, replaced
// whole) for the data screen to share: the JSON backup, the ZIP archive, the reading list as CSV and
// the notes as Markdown; and builds the backup document of the automatic snapshots. Reads and
// writes of files, building and encoding run on the thread pool; the operations complete on the
// caller's thread. Failures other than an unreadable article file propagate as UserFacingError
// (or the repository's DatabaseError).
class ExportService {
public:
    // All outlive the service; the database and preferences are the repository's.
    ExportService(ArticleRepository& repository, AppDatabase& database, Preferences& preferences,
                  Clock& clock);

    // Every live article, newest saved first, with its highlights (AI query traces only when asked
    // for), article notes, content and image files. The rows are read in one transaction.
    [[nodiscard]] QCoro::Task<QList<ArticleExportBundle>> loadAllBundles(bool includeAiQueryTraces = false);
    // The collections and reading sessions that the backup document carries besides the articles.
    [[nodiscard]] QCoro::Task<LibraryExtras> loadExtras();
    // The backup document of `bundles` and `extras`, built at `exportedAt`. Blocking for a large
    // library.
    static nlohmann::ordered_json buildFullJsonMap(const QList<ArticleExportBundle>& bundles,
                                                   const LibraryExtras& extras, const QDateTime& exportedAt);
    // The document of the whole library now, AI query traces included, compact and gzipped
    // (snapshot_codec): the automatic snapshot. Each article's files are read only while it is
    // written. Fails with SnapshotTooLarge past `maxInflatedBytes` of JSON.
    [[nodiscard]] QCoro::Task<QByteArray>
    buildSnapshot(qint64 maxInflatedBytes = snapshot_codec::kMaxInflatedBytes);

    // "lumora_backup_<stamp>.json": the document pretty-printed. `progress` moves per article.
    [[nodiscard]] QCoro::Task<QString> exportStructuredJsonFile(ExportProgress progress = {});
    // "lumora_archive_<stamp>.zip". `progress` moves per article, then while libzip writes.
    [[nodiscard]] QCoro::Task<QString> exportFullArchiveZip(ExportProgress progress = {});
    // "lumora_reading_list_<stamp>.csv".
    [[nodiscard]] QCoro::Task<QString> exportArticlesCsvFile();
    // Every live article with its highlights (no AI query traces) and article notes, without its
    // files: what the notes need.
    [[nodiscard]] QCoro::Task<QList<ArticleExportBundle>> loadNotesBundles();
    // All highlights and thoughts of `bundles` (loaded without AI query traces) as Markdown, dated
    // now. Blocking for a large library.
    QString buildNotesMarkdown(const QList<ArticleExportBundle>& bundles) const;
    // "lumora_notes_<stamp>.md".
    [[nodiscard]] QCoro::Task<QString> exportNotesMarkdownFile();
    [[nodiscard]] QCoro::Task<ExportAssetStats> getAssetStats();

private:
    struct LibraryRows {
        QList<ArticleExportBundle> bundles;
        LibraryExtras extras;
    };

    QCoro::Task<QString> dataDirectory();
    // loadAllBundles without the files, and the extras when asked for (empty otherwise), read in
    // one transaction: every export holds the library of one moment.
    QCoro::Task<LibraryRows> loadLibraryRows(bool includeAiQueryTraces, bool withExtras);

    ArticleRepository& repository_;
    AppDatabase& database_;
    Preferences& preferences_;
    Clock& clock_;
};
