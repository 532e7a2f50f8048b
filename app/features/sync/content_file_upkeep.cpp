// The content file sync's upkeep of what a pass did not copy: texts the storage lost or holds in
// another version than the records name, files of purged articles, and the notice of a text kept
// beside another.
#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/utils/utf8.h"
#include "app/features/sync/article_sync_record.h"
#include "app/features/sync/content_file_failure.h"
#include "app/features/sync/content_file_sync.h"
#include "app/features/sync/content_file_sync_parts.h"

#include <QSet>

using namespace Qt::StringLiterals;
using namespace content_file_sync_parts;

// Takes the rows recorded as stored, lists the storage's article folders once, and pushes the
// local files of a row whose folder is absent. Presence is judged by folder name, not by what the
// folder holds. With rows a, b and c and a listing of a and c, b alone is pushed and moved becomes
// 1.
QCoro::Task<ContentFileSync::Counts> ContentFileSync::restoreMissing(std::shared_ptr<CloudBackend> backend,
                                                                     std::optional<SyncRunContext> run)
{
    QCoro::Task<std::vector<ContentFileRow>> selecting =
        ContentFileRows::selectHeldStored(services_.database);
    const std::vector<ContentFileRow> rows = co_await whileLive(std::move(selecting));
    if (rows.empty())
        co_return Counts{};
    QCoro::Task<std::optional<QSet<QString>>> listing = listedArticleFolders(backend);
    const std::optional<QSet<QString>> listed = co_await whileLive(std::move(listing));
    // No listing is not the same as an empty one: treated as empty, it would send the files of the
    // recorded articles again.
    if (!listed)
        co_return Counts{};
    const QSet<QString>& present = *listed;
    QCoro::Task<QString> resolving = resolveDataDir();
    const QString dataDir = co_await whileLive(std::move(resolving));
    Counts counts;
    for (const ContentFileRow& row : rows) {
        if (present.contains(row.id))
            continue;
        const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, row.id);
        if (!folder)
            continue;
        QCoro::Task<Pushed> pushing = pushOne(backend, *folder, false);
        const std::optional<FileFailure> failure = (co_await whileLive(std::move(pushing))).failure;
        if (failure) {
            counts.addFailed(run, row.id, u"push_failed"_s, *failure);
            continue;
        }
        if (run)
            run->logDecision(kContentStage, kContentEntity, row.id, u"push"_s, u"content_missing_remotely"_s);
        ++counts.moved;
    }
    co_return counts;
}

// Clears the local folder and the storage copy of a purged article separately, so that one side
// failing does not stop the other. If the local delete succeeds and the remote one fails, gone
// carries localFolder but not stored, and the failure goes into the counts.
QCoro::Task<ContentFileSync::Counts> ContentFileSync::removePurged(std::shared_ptr<CloudBackend> backend,
                                                                   std::optional<SyncRunContext> run)
{
    QCoro::Task<Selected<ContentFileRows::PurgedFiles>> selecting =
        withDataDir(ContentFileRows::selectPurgedWithFiles(services_.database));
    const Selected<ContentFileRows::PurgedFiles> selected = co_await std::move(selecting);
    Counts counts;
    for (const ContentFileRows::PurgedFiles& row : selected.rows) {
        ContentFileRows::PurgedFiles gone{.id = row.id};
        if (row.localFolder) {
            const std::optional<ArticleFolder> folder = ArticleFolder::of(selected.dataDir, row.id);
            try {
                if (folder) {
                    QCoro::Task<> deleting = runInBackground([folder] { folder->remove(); });
                    co_await whileLive(std::move(deleting));
                }
                // Set after the delete has finished, so a throw leaves it unset. An id that gives
                // no folder has no path to delete and sets it as well.
                gone.localFolder = true;
            } catch (const OwnerGone&) {
                // Passed on, because the handler below would log it and let the loop go on with an
                // owner that is gone.
                throw;
            } catch (...) {
                logCaught(kLogTag, u"delete purged article folder failed ("_s + row.id + u"): "_s,
                          {.level = LogLevel::Warn});
            }
        }
        std::optional<FileFailure> failure;
        if (row.stored) {
            QCoro::Task<std::optional<FileFailure>> deleting = removeRemoteFiles(backend, row.id);
            failure = co_await whileLive(std::move(deleting));
            gone.stored = !failure;
        }
        // Written even after a remote failure, so that a local folder already removed is still
        // recorded.
        QCoro::Task<> marking = ContentFileRows::markPurgedFilesGone(services_.database, gone);
        co_await whileLive(std::move(marking));
        if (failure) {
            counts.addFailed(run, row.id, u"remove_failed"_s, *failure);
        } else if (run && gone.stored) {
            run->logDecision(kContentStage, kContentEntity, row.id, u"remove"_s, u"article_purged"_s);
        }
    }
    co_return counts;
}

// Collects the paths first, then deletes in that order. For id 7 with one image a.png they are
// content/7/images/a.png, content/7/content.md, content/7/images/ and content/7/. The first delete
// that throws ends the loop and is returned as a failure; a later call lists the images anew.
QCoro::Task<std::optional<ContentFileSync::FileFailure>>
ContentFileSync::removeRemoteFiles(std::shared_ptr<CloudBackend> backend, QString id)
{
    const QString folder = remoteFolderOf(id);
    try {
        QCoro::Task<QList<CloudFile>> listing = backend->listFiles(folder + u"/images"_s);
        const QList<CloudFile> images = co_await whileLive(std::move(listing));
        QStringList paths;
        for (const CloudFile& image : images) {
            // The name comes from the storage and becomes part of a path to delete, so one the
            // check refuses is left out.
            if (ContentFileDisk::isSafeRemoteImageName(image.name))
                paths.append(folder + u"/images/"_s + image.name);
        }
        // The folders last: a storage that keeps folders keeps no empty ones.
        paths += QStringList{folder + u"/content.md"_s, folder + u"/images/"_s, folder + u"/"_s};
        for (const QString& path : std::as_const(paths)) {
            QCoro::Task<> deleting = backend->deleteFile(path);
            co_await whileLive(std::move(deleting));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return failedFile(u"delete_remote_files_failed"_s,
                             u"delete purged files failed ("_s + id + u")"_s);
    }
    UnifiedLog::behavior(u"content_remove"_s, {.input = Json{{"articleId", utf8(id)}}});
    co_return std::nullopt;
}

// Reports which of two differing texts won. A notice for the user is made when keptAs names the
// file that holds the other text.
void ContentFileSync::noteTextConflict(const QString& id, const ContentFileRows::PulledText& settled,
                                       Counts& counts, const std::optional<SyncRunContext>& run)
{
    const QString reason = settled.mineKept ? u"local_newer_kept"_s : u"remote_newer_taken"_s;
    UnifiedLog::info(kLogTag, u"text conflict settled (%1): %2"_s.arg(id, reason));
    if (settled.keptAs) {
        const QString notice =
            u"一篇文章的正文在两台设备上都改过：已采用较新的一份，另一份另存为文章文件夹中的 %1"_s.arg(
                *settled.keptAs);
        if (run)
            run->logDecision(kContentStage, kContentEntity, id, u"text_conflict"_s, reason,
                             Json{{"keptAs", utf8(*settled.keptAs)}, {"notice", utf8(notice)}});
        // Outside the run check, so the notice is collected even when there is no run to log it
        // to.
        counts.notices.append(notice);
    }
    // This device's newer text goes up with the next run.
    if (settled.mineKept && onContentPushed_)
        onContentPushed_();
}

// Keeps two answers apart: an empty set means the storage replied and has no article folders,
// while nullopt covers both a listing that threw and a backend that gave no names.
QCoro::Task<std::optional<QSet<QString>>>
ContentFileSync::listedArticleFolders(std::shared_ptr<CloudBackend> backend)
{
    std::optional<QStringList> names;
    try {
        QCoro::Task<std::optional<QStringList>> listing = backend->listFolderNames(u"content"_s);
        names = co_await whileLive(std::move(listing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kLogTag, u"list remote content failed: "_s, {.level = LogLevel::Warn});
    }
    if (!names)
        co_return std::nullopt;
    co_return QSet<QString>(names->cbegin(), names->cend());
}

// Looks for content.md by exact name in the article's folder listing. A folder reported missing
// counts as holding no text.
QCoro::Task<bool> ContentFileSync::holdsText(std::shared_ptr<CloudBackend> backend, QString id)
{
    try {
        QCoro::Task<QList<CloudFile>> listing = backend->listFiles(remoteFolderOf(id));
        const QList<CloudFile> files = co_await whileLive(std::move(listing));
        co_return std::any_of(files.cbegin(), files.cend(),
                              [](const CloudFile& file) { return file.name == u"content.md"_s; });
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Other errors go on to the caller, since an outage answered with false would pass for a
        // text that is not there.
        if (!isMissingRemoteFile(std::current_exception()))
            throw;
    }
    co_return false;
}

// Decides what to do when the stored text is not the one the record names. If the local file
// hashes to the record's contentHash, this device has the right text and sends it again; otherwise
// the row is reported and waits for another device. Callers must pass a row whose contentHash is
// set.
QCoro::Task<ContentFileSync::PullOutcome>
ContentFileSync::settleWrongText(std::shared_ptr<CloudBackend> backend, ContentFileRow row,
                                 ArticleFolder folder)
{
    QCoro::Task<std::optional<QByteArray>> reading = runInBackground([folder]() -> std::optional<QByteArray> {
        if (!ContentFileDisk::stampOf(folder).exists)
            return std::nullopt;
        return folder.readContent();
    });
    std::optional<QByteArray> mine;
    try {
        mine = co_await whileLive(std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // An unreadable file leaves mine empty and so takes the same waiting path as an absent
        // one.
        logCaught(kLogTag, u"read local content failed ("_s + row.id + u"): "_s, {.level = LogLevel::Warn});
    }
    if (mine && articleTextHash(*mine) == *row.contentHash) {
        QCoro::Task<PullOutcome> resending = resendHeld(backend, row, folder);
        co_return co_await whileLive(std::move(resending));
    }
    UnifiedLog::info(kLogTag, u"storage text is not the named one (%1): waiting for it"_s.arg(row.id));
    QCoro::Task<PullOutcome> reporting =
        reportNotStored(row, {.reason = u"stored_text_not_named"_s,
                              .cause = u"云端的正文不是最新的一份（另一台设备尚未重新上传）"_s,
                              .error = u"stored_text_not_named"_s});
    co_return co_await whileLive(std::move(reporting));
}

// Uploads before marking, so that a failed push leaves the record as it was. When markHeld returns
// false the files have gone up but the row was not marked, and the outcome is Superseded instead
// of Resent.
QCoro::Task<ContentFileSync::PullOutcome>
ContentFileSync::resendHeld(std::shared_ptr<CloudBackend> backend, ContentFileRow row, ArticleFolder folder)
{
    UnifiedLog::info(kLogTag, u"storage lacks the named files (%1): sent again"_s.arg(row.id));
    QCoro::Task<Pushed> pushing = pushOne(backend, folder, false);
    const Pushed pushed = co_await whileLive(std::move(pushing));
    if (pushed.failure)
        co_return PullOutcome{
            .end = PullEnd::Failed, .error = pushed.failure->reason, .cause = pushed.failure->cause};
    QCoro::Task<bool> marking = ContentFileRows::markHeld(services_.database, row);
    const bool marked = co_await whileLive(std::move(marking));
    co_return PullOutcome{.end = marked ? PullEnd::Resent : PullEnd::Superseded};
}

// A row that could not be marked ends as Superseded and raises no failure. reportedWrongText uses
// row.refused as it was when the row was read, not after the marking: unset gives true, and a
// later pass that reads it as set gives false.
QCoro::Task<ContentFileSync::PullOutcome> ContentFileSync::reportNotStored(ContentFileRow row,
                                                                           FileFailure failure)
{
    QCoro::Task<bool> marking = ContentFileRows::markStoredTextWrong(services_.database, row);
    const bool marked = co_await whileLive(std::move(marking));
    if (!marked)
        co_return PullOutcome{.end = PullEnd::Superseded};
    // Said once: a record that already says so asks for no further run.
    co_return PullOutcome{.end = PullEnd::Failed,
                          .error = failure.error,
                          .cause = failure.cause,
                          .reportedWrongText = !row.refused};
}
