#include "app/features/export/backup_restore/import_service.h"

#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/export/backup_restore/backup_archive.h"
#include "app/features/export/backup_restore/backup_reader.h"
#include "app/features/export/backup_restore/import_rows.h"
#include "app/features/export/backup_restore/staged_article_files.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collections/collection_cover_codec.h"

#include <QDir>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kImportLogTag = u"ImportService"_s;
constexpr qsizetype kMostArticlesPerCommit = 100;

// The text after "恢复失败：": the error's own Chinese text where it has one.
QString failureText(const std::exception& error)
{
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        userFacing && !userFacing->message().isEmpty())
        return userFacing->message();
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return database->kind() == DatabaseError::Kind::Full ? u"磁盘空间不足，数据未能写入"_s
                                                             : u"数据写入失败（可能与本机已有数据冲突）"_s;
    return u"写入失败"_s;
}

// A cover path is kept only when it names a file inside the data directory.
std::optional<QString> coverInside(const std::optional<QString>& cover, const QString& dataDir)
{
    if (!cover || !QDir::isAbsolutePath(*cover))
        return std::nullopt;
    const QString clean = QDir::cleanPath(*cover);
    if (!clean.startsWith(QDir::cleanPath(dataDir) + u'/'))
        return std::nullopt;
    return clean;
}

} // namespace

// One article on its way through a batch: staged on the pool, written on the database worker, its
// files swapped in (or thrown away) on the pool. Each step runs after the previous one finished.
struct ImportService::BatchItem {
    ArticleImportPayload payload;
    std::shared_ptr<StagedArticleFiles> staged;
    std::exception_ptr failure;
    bool replaced = false;
};

ImportService::ImportService(ArticleRepository& repository, AppDatabase& database, Preferences& preferences,
                             const Clock& clock, ImportLimits limits)
    : repository_(repository)
    , database_(database)
    , preferences_(preferences)
    , clock_(clock)
    , limits_(limits)
{}

QString ImportService::stripContentFrontmatter(const QString& text)
{
    return backup_reader::stripContentFrontmatter(text);
}

QCoro::Task<ImportPreview> ImportService::analyze(QString file)
{
    auto read = [file, now = clock_.nowMs(), limits = limits_] {
        return std::make_shared<backup_reader::BackupReading>(backup_reader::readBackup(file, now, limits));
    };
    const std::shared_ptr<backup_reader::BackupReading> reading = co_await runInBackground(std::move(read));

    ImportPreview preview;
    preview.file = file;
    preview.isZip = reading->isZip;
    preview.formatLabel = u"v"_s + QString::number(reading->version);
    preview.payloads = std::move(reading->payloads);
    preview.collections = std::move(reading->collections);
    preview.warnings = std::move(reading->warnings);

    QStringList ids;
    ids.reserve(preview.payloads.size());
    for (const ArticleImportPayload& payload : std::as_const(preview.payloads))
        ids.append(payload.row.id);
    QHash<QString, import_rows::LocalSyncMeta> local;
    if (!ids.isEmpty()) {
        QCoro::Task<QHash<QString, import_rows::LocalSyncMeta>> looking =
            database_.run([ids](DbSession& session) { return import_rows::localSyncMeta(session, ids); });
        local = co_await std::move(looking);
    }
    for (ArticleImportPayload& payload : preview.payloads) {
        const auto found = local.constFind(payload.row.id);
        payload.action = import_rows::decide(
            payload.row, found == local.cend() ? std::nullopt : std::optional(found.value()));
        preview.totalNotes += payload.highlightNotes.size() + payload.articleNotes.size();
        preview.totalImages += payload.imageEntries.size();
    }
    co_return preview;
}

QCoro::Task<> ImportService::restoreBatch(QString dataDir, std::shared_ptr<QList<BatchItem>> items,
                                          std::shared_ptr<const BackupArchive> archive)
{
    auto stage = [dataDir, items, archive, limits = limits_] {
        for (BatchItem& item : *items) {
            item.payload.row.coverImage = coverInside(item.payload.row.coverImage, dataDir);
            try {
                const StagedArticleFiles::Source source{
                    .articleId = item.payload.row.id,
                    .content = backup_reader::restoredContent(item.payload, archive.get(), limits),
                    .imageEntries = item.payload.imageEntries,
                    .archive = archive.get(),
                    .limits = limits};
                item.staged =
                    std::make_shared<StagedArticleFiles>(StagedArticleFiles::stage(dataDir, source));
            } catch (...) {
                item.failure = std::current_exception();
            }
        }
    };
    co_await runInBackground(std::move(stage));

    // One commit for the batch; each article in a savepoint of its own, so one that fails takes
    // only its own rows back.
    auto write = [items](DbSession& session) {
        for (BatchItem& item : *items) {
            if (item.failure)
                continue;
            const std::optional<QString> contentPath =
                item.staged->hasContent() ? std::optional(item.staged->finalContentPath()) : std::nullopt;
            try {
                item.replaced = session.transaction(
                    [&] { return import_rows::replaceArticle(session, item.payload, contentPath); });
            } catch (...) {
                item.failure = std::current_exception();
                // SQLite ended the whole transaction (a full disk): the batch fails as one, for
                // this reason.
                if (!session.connection().inTransaction())
                    throw;
            }
        }
    };
    try {
        QCoro::Task<> writing = database_.transaction(std::move(write));
        co_await std::move(writing);
    } catch (...) {
        const std::exception_ptr commitFailure = std::current_exception();
        for (BatchItem& item : *items) {
            if (!item.failure)
                item.failure = commitFailure;
        }
    }

    auto settle = [items] {
        for (const BatchItem& item : std::as_const(*items)) {
            if (!item.staged)
                continue;
            if (item.failure) {
                item.staged->discard();
                continue;
            }
            try {
                item.staged->swapIn();
            } catch (const std::exception& error) {
                // The rows are in; the article shows without the files that could not be moved.
                UnifiedLog::error(kImportLogTag,
                                  u"swapping in restored files failed: "_s + QString::fromUtf8(error.what()));
                item.staged->discard();
            }
        }
    };
    co_await runInBackground(std::move(settle));
}

QCoro::Task<> ImportService::restoreCollection(CollectionSyncRecord record)
{
    QCoro::Task<> writing = database_.transaction(
        [record](DbSession& session) { import_rows::restoreCollection(session, record); });
    co_await std::move(writing);
    const QString key = CollectionCoverCodec::prefKey(record.row.id);
    if (!record.row.isRemoved && record.coverMode && !record.coverMode->isEmpty())
        preferences_.setString(key, *record.coverMode);
    else
        preferences_.remove(key);
}

QCoro::Task<ImportResult> ImportService::execute(ImportPreview preview, ExportProgress progress)
{
    const auto report = [&progress](double fraction, const QString& status) {
        if (progress)
            progress(fraction, status);
    };
    // Positions, not payloads: moving ten thousand payloads stalls the UI thread.
    QList<qsizetype> toApply;
    for (qsizetype k = 0; k < preview.payloads.size(); ++k) {
        if (preview.payloads.at(k).action != ImportAction::skip)
            toApply.append(k);
    }
    QCoro::Task<QString> resolving = repository_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    std::shared_ptr<const BackupArchive> archive;
    if (preview.isZip) {
        auto open = [file = preview.file] {
            return std::make_shared<const BackupArchive>(file);
        };
        archive = co_await runInBackground(std::move(open));
    }

    ImportResult result;
    const qsizetype count = toApply.size();
    // About a hundred steps of progress whatever the size; a commit per article would make a large
    // restore wait on the disk thousands of times.
    const qsizetype batchSize = std::clamp<qsizetype>(count / 100, 1, kMostArticlesPerCommit);
    for (qsizetype start = 0; start < count; start += batchSize) {
        const qsizetype end = std::min(count, start + batchSize);
        report(double(start + 1) / double(count),
               u"正在恢复《"_s + preview.payloads.at(toApply.at(start)).row.title + u"》"_s);
        auto items = std::make_shared<QList<BatchItem>>();
        items->reserve(end - start);
        for (qsizetype k = start; k < end; ++k) {
            BatchItem item;
            item.payload = std::move(preview.payloads[toApply.at(k)]);
            items->append(std::move(item));
        }
        QCoro::Task<> restoring = restoreBatch(dataDir, items, archive);
        co_await std::move(restoring);
        for (const BatchItem& item : std::as_const(*items)) {
            if (!item.failure) {
                ++(item.replaced ? result.replaced : result.added);
                continue;
            }
            QString why;
            try {
                std::rethrow_exception(item.failure);
            } catch (const std::exception& error) {
                UnifiedLog::warn(kImportLogTag,
                                 u"restoring an article failed: "_s + QString::fromUtf8(error.what()));
                why = failureText(error);
            } catch (...) {
                why = u"写入失败"_s;
            }
            result.errors.append(u"《"_s + item.payload.row.title + u"》恢复失败："_s + why);
            ++result.failed;
        }
    }
    int collectionsRestored = 0;
    for (const CollectionSyncRecord& record : std::as_const(preview.collections)) {
        try {
            QCoro::Task<> restoring = restoreCollection(record);
            co_await std::move(restoring);
            ++collectionsRestored;
        } catch (const std::exception& error) {
            UnifiedLog::warn(kImportLogTag,
                             u"restoring a collection failed: "_s + QString::fromUtf8(error.what()));
            result.errors.append(u"合集「"_s + record.row.name + u"」恢复失败："_s + failureText(error));
        }
    }
    // One announcement rather than the automatic sync alone: it schedules that sync, and the open
    // lists, the thoughts badge and the backup learn of the restored articles through it.
    if (result.added + result.replaced > 0 || collectionsRestored > 0)
        repository_.announceChange();
    report(1.0, u"导入完成"_s);
    result.errors.append(preview.warnings);
    result.skipped = int(preview.payloads.size()) - result.added - result.replaced - result.failed;
    co_return result;
}
