#include "app/features/export/backup_restore/import_service.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/backup_archive.h"
#include "app/features/export/backup_restore/backup_reader.h"
#include "app/features/export/backup_restore/import_rows.h"
#include "app/features/export/backup_restore/staged_article_files.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/sync/article_link_merge.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <memory>
#include <utility>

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

// A backup names the cover where the writing installation kept it: here it is the same image in
// this article's own folder. Any other path is dropped.
std::optional<QString> coverHere(const std::optional<QString>& cover, const QString& articleId,
                                 const QString& dataDir)
{
    const std::optional<QString> portable = CollectionCoverCodec::toPortable(cover);
    const QString prefix = articleId + u'/' + AppStoragePaths::kImagesFolderName + u'/';
    if (!portable || !portable->startsWith(prefix) ||
        !ArticleFolder::isPlainFileName(portable->mid(prefix.size())))
        return std::nullopt;
    const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, articleId);
    if (!folder)
        return std::nullopt;
    return folder->imagesPath() + u'/' + storedImageName(portable->mid(prefix.size()));
}

} // namespace

// One article on its way through a batch: staged and swapped in on the pool, written on the
// database worker, its replaced files dropped (or put back) on the pool. Each step runs after the
// previous one finished.
struct ImportService::BatchItem {
    ArticleImportPayload payload;
    std::shared_ptr<StagedArticleFiles> staged;
    std::exception_ptr failure;
    bool replaced = false;
    QByteArray searchWords;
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

    // Matched by id; the plan also reads the local annotations the backup's could add to.
    QList<import_rows::ArticlePlan> plans;
    if (!reading->payloads.isEmpty()) {
        QCoro::Task<QList<import_rows::ArticlePlan>> planning = database_.run(
            [reading](DbSession& session) { return import_rows::planArticles(session, reading->payloads); });
        plans = co_await std::move(planning);
    }

    ImportPreview preview;
    preview.file = file;
    preview.isZip = reading->isZip;
    preview.formatLabel = u"v"_s + QString::number(reading->version);
    preview.payloads = std::move(reading->payloads);
    preview.collections = std::move(reading->collections);
    preview.warnings = std::move(reading->warnings);
    preview.readingSessions = std::move(reading->readingSessions);
    for (qsizetype k = 0; k < preview.payloads.size(); ++k) {
        ArticleImportPayload& payload = preview.payloads[k];
        payload.action = plans.at(k).action;
        payload.writesBackupRow = plans.at(k).writesBackupRow;
        payload.sameLinkAs = plans.at(k).sameLinkAs;
        preview.totalNotes += payload.highlightNotes.size() + payload.articleNotes.size();
        preview.totalImages += payload.imageEntries.size();
    }
    co_return preview;
}

QCoro::Task<> ImportService::restoreBatch(QString dataDir, std::shared_ptr<QList<BatchItem>> items,
                                          std::shared_ptr<const BackupArchive> archive, QString nowUtc)
{
    // Staged, then moved over the articles' files (the replaced ones kept aside), and only then
    // are the rows written: a row is never committed pointing at a body that is not in place.
    auto stageAndSwap = [dataDir, items, archive, limits = limits_] {
        for (BatchItem& item : *items) {
            // Only the annotations of an article whose local row is newer come in: no files.
            if (!item.payload.writesBackupRow)
                continue;
            ArticleRow& row = item.payload.row;
            row.coverImage = coverHere(row.coverImage, row.id, dataDir);
            try {
                std::optional<QByteArray> content =
                    backup_reader::restoredContent(item.payload, archive.get(), limits);
                if (content && archive)
                    *content = withStoredImageNames(*content, item.payload.imageEntries);
                item.searchWords = ArticleSearchIndex::wordsOf(
                    row.title, row.excerpt, content ? std::optional<QByteArrayView>(*content) : std::nullopt);
                const StagedArticleFiles::Source source{.articleId = row.id,
                                                        .content = content,
                                                        .translationZh = item.payload.translationZh,
                                                        .translationMeta = item.payload.translationMeta,
                                                        .imageEntries = item.payload.imageEntries,
                                                        .archive = archive.get(),
                                                        .limits = limits,
                                                        .revision = row.revision,
                                                        .updatedAt = row.updatedAt};
                item.staged =
                    std::make_shared<StagedArticleFiles>(StagedArticleFiles::stage(dataDir, source));
                item.staged->swapIn();
            } catch (...) {
                item.failure = std::current_exception();
            }
        }
    };
    co_await runInBackground(std::move(stageAndSwap));

    // One commit for the batch; each article in a savepoint of its own, so one that fails takes
    // only its own rows back.
    auto write = [items, nowUtc](DbSession& session) {
        for (BatchItem& item : *items) {
            if (item.failure)
                continue;
            const bool hasContent = item.staged && item.staged->hasContent();
            const std::optional<QString> contentPath =
                hasContent ? std::optional(item.staged->finalContentPath()) : std::nullopt;
            try {
                item.replaced = session.transaction([&] {
                    const bool existed =
                        import_rows::restoreArticle(session, item.payload, contentPath, nowUtc);
                    // A row written without a body keeps the local body's words.
                    if (item.staged && (hasContent || !existed))
                        ArticleSearchIndex::write(session, item.payload.row.id, item.searchWords);
                    return existed;
                });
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

    // Backwards, so that two copies of one article in the batch put back what each replaced.
    auto settle = [items] {
        for (auto item = items->crbegin(); item != items->crend(); ++item) {
            if (!item->staged)
                continue;
            if (item->failure)
                item->staged->rollBack();
            else
                item->staged->commit();
        }
    };
    co_await runInBackground(std::move(settle));
}

QCoro::Task<> ImportService::recoverInterruptedRestore()
{
    QCoro::Task<QString> resolving = repository_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    auto list = [dataDir] {
        return StagedArticleFiles::leftoverManifests(dataDir);
    };
    const QList<StagedArticleFiles::Manifest> manifests = co_await runInBackground(std::move(list));
    QStringList ids;
    for (const StagedArticleFiles::Manifest& manifest : manifests)
        ids.append(manifest.articleId);
    using LocalRows = std::pair<QHash<QString, import_rows::LocalSyncMeta>, QSet<QString>>;
    LocalRows local;
    if (!ids.isEmpty()) {
        QCoro::Task<LocalRows> looking = database_.run([ids](DbSession& session) {
            return LocalRows{import_rows::localSyncMeta(session, ids),
                             import_rows::idsWithBody(session, ids)};
        });
        local = co_await std::move(looking);
    }
    // Committed: the row holds what the restore was to write (a replaced removed row's revision
    // was raised above it).
    const auto isCommitted = [meta = local.first](const StagedArticleFiles::Manifest& manifest) {
        const auto row = meta.constFind(manifest.articleId);
        return row != meta.cend() && !row->isRemoved && row->updatedAt == manifest.updatedAt &&
               row->revision >= manifest.revision;
    };
    // An earlier version committed rows before moving their bodies in.
    const auto lacksBody = [withBody = local.second, dataDir](const QString& id) {
        const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, id);
        return withBody.contains(id) && folder && !QFileInfo::exists(folder->contentFilePath());
    };
    auto recover = [dataDir, isCommitted, lacksBody] {
        StagedArticleFiles::recoverLeftovers(dataDir, isCommitted, lacksBody);
    };
    co_await runInBackground(std::move(recover));
}

QCoro::Task<> ImportService::foldSameLinks(QList<std::pair<QString, QString>> pairs)
{
    QCoro::Task<> folding =
        database_.transaction([pairs = std::move(pairs), nowMs = clock_.nowMs(),
                               nowText = isoOffsetText(clock_.now())](DbSession& session) {
            for (const auto& [restored, local] : pairs)
                mergeArticlePairOfOneLink(session, restored, local, nowMs, nowText);
        });
    co_await std::move(folding);
}

QCoro::Task<> ImportService::restoreCollection(CollectionSyncRecord record)
{
    QCoro::Task<bool> writing = database_.transaction([record, nowMs = clock_.nowMs()](DbSession& session) {
        return import_rows::restoreCollection(session, record, nowMs);
    });
    // The local row stayed: so does its cover choice.
    if (!co_await std::move(writing))
        co_return;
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
    // Restored articles and the local ones of the same page, folded once everything is in.
    QList<std::pair<QString, QString>> sameLinks;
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
        QCoro::Task<> restoring = restoreBatch(dataDir, items, archive, isoUtcText(clock_.now()));
        co_await std::move(restoring);
        for (const BatchItem& item : std::as_const(*items)) {
            if (!item.failure) {
                ++(item.replaced ? result.replaced : result.added);
                if (!item.payload.sameLinkAs.isEmpty())
                    sameLinks.append({item.payload.row.id, item.payload.sameLinkAs});
                continue;
            }
            QString why;
            try {
                std::rethrow_exception(item.failure);
            } catch (const std::exception& error) {
                logCaught(kImportLogTag, u"restoring an article failed: "_s, {.level = LogLevel::Warn});
                why = failureText(error);
            } catch (...) {
                logCaught(kImportLogTag, u"restoring an article failed: "_s, {.level = LogLevel::Warn});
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
            logCaught(kImportLogTag, u"restoring a collection failed: "_s, {.level = LogLevel::Warn});
            result.errors.append(u"合集「"_s + record.row.name + u"」恢复失败："_s + failureText(error));
        }
    }
    int sessionsAdded = 0;
    if (!preview.readingSessions.isEmpty()) {
        try {
            QCoro::Task<int> adding =
                database_.transaction([sessions = std::move(preview.readingSessions)](DbSession& session) {
                    return import_rows::addReadingSessions(session, sessions);
                });
            sessionsAdded = co_await std::move(adding);
        } catch (const std::exception& error) {
            logCaught(kImportLogTag, u"restoring reading sessions failed: "_s, {.level = LogLevel::Warn});
            result.errors.append(u"阅读记录恢复失败："_s + failureText(error));
        }
    }
    if (!sameLinks.isEmpty()) {
        try {
            QCoro::Task<> folding = foldSameLinks(std::move(sameLinks));
            co_await std::move(folding);
        } catch (const std::exception& error) {
            logCaught(kImportLogTag, u"folding articles of one link failed: "_s, {.level = LogLevel::Warn});
            result.errors.append(u"同一网页的两篇文章合并失败："_s + failureText(error));
        }
    }
    // One announcement rather than the automatic sync alone: it schedules that sync, and the open
    // lists, the thoughts badge and the backup learn of the restored articles through it.
    if (result.added + result.replaced > 0 || collectionsRestored > 0 || sessionsAdded > 0)
        repository_.store().notifyDataChanged();
    report(1.0, u"导入完成"_s);
    result.errors.append(preview.warnings);
    result.skipped = int(preview.payloads.size()) - result.added - result.replaced - result.failed;
    co_return result;
}
