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
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kImportLogTag = u"ImportService"_s;

// The text after "恢复失败：": the error's own Chinese text where it has one.
QString failureText(const std::exception& error)
{
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        userFacing && !userFacing->message().isEmpty())
        return userFacing->message();
    if (dynamic_cast<const DatabaseError*>(&error))
        return u"数据写入失败（可能与本机已有数据冲突）"_s;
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

struct ImportService::ArticleOutcome {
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

QCoro::Task<ImportService::ArticleOutcome>
ImportService::restoreArticle(QString dataDir, ArticleImportPayload payload,
                              std::shared_ptr<const BackupArchive> archive)
{
    StagedArticleFiles::Source source{.articleId = payload.row.id,
                                      .content = payload.content,
                                      .imageEntries = payload.imageEntries,
                                      .archive = archive.get(),
                                      .limits = limits_};
    auto stage = [dataDir, source = std::move(source), archive] {
        return std::make_shared<StagedArticleFiles>(StagedArticleFiles::stage(dataDir, source));
    };
    const std::shared_ptr<StagedArticleFiles> staged = co_await runInBackground(std::move(stage));

    const std::optional<QString> contentPath =
        staged->hasContent() ? std::optional(staged->finalContentPath()) : std::nullopt;
    payload.row.coverImage = coverInside(payload.row.coverImage, dataDir);
    ArticleOutcome outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> writing = database_.transaction([payload, contentPath](DbSession& session) {
            return import_rows::replaceArticle(session, payload, contentPath);
        });
        outcome.replaced = co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    auto discard = [staged] {
        staged->discard();
    };
    if (failure) {
        co_await runInBackground(std::move(discard));
        std::rethrow_exception(failure);
    }
    auto swap = [staged] {
        try {
            staged->swapIn();
        } catch (const std::exception& error) {
            // The rows are in; the article shows without the files that could not be moved.
            UnifiedLog::error(kImportLogTag,
                              u"swapping in restored files failed: "_s + QString::fromUtf8(error.what()));
            staged->discard();
        }
    };
    co_await runInBackground(std::move(swap));
    co_return outcome;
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
    QList<ArticleImportPayload> toApply;
    for (const ArticleImportPayload& payload : std::as_const(preview.payloads)) {
        if (payload.action != ImportAction::skip)
            toApply.append(payload);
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
    for (qsizetype k = 0; k < count; ++k) {
        ArticleImportPayload& payload = toApply[k];
        const QString title = payload.row.title;
        report(double(k + 1) / double(count), u"正在恢复《"_s + title + u"》"_s);
        try {
            QCoro::Task<ArticleOutcome> restoring = restoreArticle(dataDir, std::move(payload), archive);
            const ArticleOutcome outcome = co_await std::move(restoring);
            ++(outcome.replaced ? result.replaced : result.added);
        } catch (const std::exception& error) {
            UnifiedLog::warn(kImportLogTag,
                             u"restoring an article failed: "_s + QString::fromUtf8(error.what()));
            result.errors.append(u"《"_s + title + u"》恢复失败："_s + failureText(error));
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
    if (result.added + result.replaced > 0 || collectionsRestored > 0)
        repository_.announceChange();
    report(1.0, u"导入完成"_s);
    result.errors.append(preview.warnings);
    result.skipped = int(preview.payloads.size()) - result.added - result.replaced - result.failed;
    co_return result;
}
