#pragma once

#include "app/features/export/backup_restore/import_types.h"
#include "app/features/export/library_export/export_progress.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppDatabase;
class BackupArchive;
class ArticleRepository;
class Clock;
class Preferences;

// Brings a backup back into the library in two steps that the user separates with a preview:
// analyze reads the file (the ZIP archive or the JSON backup) and decides per article whether it
// is added, merged into the local copy or already held whole; execute writes what is not held. A
// restore merges and never deletes (see import_rows): of an article's row the newer side wins,
// its annotations are merged record by record, collections keep every member of both sides, and a
// restored article that meets a live local one of the same page under another id is folded with
// it as a sync folds one link saved on two devices. Files are read and written on the thread pool,
// rows on the database worker; both operations complete on the caller's thread. One article (its
// files swapped in with the replaced ones kept aside, then its rows in a savepoint of its batch's
// transaction; the replaced files come back when the rows do not commit) or one collection is the
// unit of failure. A live article of the backup brings back a binned or purged local one.
// Collections, reading sessions and translations come back with the articles. A restore that
// wrote anything makes the repository's change announcement once.
class ImportService {
public:
    // All outlive the service. The data directory is the repository's.
    ImportService(ArticleRepository& repository, AppDatabase& database, Preferences& preferences,
                  const Clock& clock, ImportLimits limits = {});

    // Fails with ImportUnsupportedFormat (its message is for the user) or another exception.
    [[nodiscard]] QCoro::Task<ImportPreview> analyze(QString file);
    // `progress` gets k / K with "正在恢复《title》" at the first article of each batch (about a
    // hundred of them, one article each for a small restore), then 1.0 with "导入完成". Fails
    // only when the archive cannot be opened again or the data directory is unavailable.
    [[nodiscard]] QCoro::Task<ImportResult> execute(ImportPreview preview, ExportProgress progress = {});

    // The Markdown body of a content.md that the archive export wrote.
    static QString stripContentFrontmatter(const QString& text);

    // At start, before any restore: puts right what a restore cut short (the process killed) left
    // in the data directory. Articles whose rows were committed keep their new files; any other
    // gets back the files the restore had replaced. Failures are logged.
    [[nodiscard]] QCoro::Task<> recoverInterruptedRestore();

private:
    struct BatchItem;
    QCoro::Task<> restoreBatch(QString dataDir, std::shared_ptr<QList<BatchItem>> items,
                               std::shared_ptr<const BackupArchive> archive, QString nowUtc);
    QCoro::Task<> restoreCollection(CollectionSyncRecord record);
    QCoro::Task<> foldSameLinks(QList<std::pair<QString, QString>> pairs);

    ArticleRepository& repository_;
    AppDatabase& database_;
    Preferences& preferences_;
    const Clock& clock_;
    ImportLimits limits_;
};
