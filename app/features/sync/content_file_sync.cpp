/*
 * Moves article texts and pictures between the local article folders and the user's cloud storage,
 * one pass at a time. A pass waits for the transport to be bound, then goes through four stages in
 * a fixed order: send pending articles, remove purged ones, send again what the storage lost, and
 * download what is missing here. Each stage selects its rows, handles articles one after another
 * and gathers failures into counts, so one bad article does not stop the rest. The stages share
 * one transport pointer taken at the start of the pass. OwnerGone is rethrown ahead of each
 * general catch, so a pass whose owner went away unwinds instead of being logged as a file
 * failure.
 */
#include "app/features/sync/content_file_sync.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/cloud_paths.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/sync/article_sync_record.h"
#include "app/features/sync/content_file_failure.h"
#include "app/features/sync/content_file_sync_parts.h"

#include <QCoroSignal>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

using namespace content_file_sync_parts;

// database_ is built from services_, not from the moved-from parameter, so services_ must stay
// declared before it in the class. Being a QPointer, it turns null when the database object is
// destroyed, which the plain reference in services_ cannot show.
ContentFileSync::ContentFileSync(ContentFileSyncServices services, std::function<void()> onContentPushed)
    : services_(std::move(services))
    , database_(&services_.database)
    , onContentPushed_(std::move(onContentPushed))
{}

ContentFileSync::~ContentFileSync() = default;

// Builds a new transport in a local pointer and stores it in backend_ only once its initialisation
// succeeded, so a pass cannot pick up a half-initialised one. Pending is set before the first
// wait, which is what makes a pass starting meanwhile wait for bindingSettled.
QCoro::Task<> ContentFileSync::bindCredential(CloudCredential credential)
{
    binding_ = Binding::Pending;
    bindFailure_.clear();
    std::shared_ptr<CloudBackend> backend = createCloudBackend(services_.makers, credential);
    // Worked out first because the credential is moved into init just below.
    const QString workDir = TovaniCloudPaths::workDirFor(credential);
    std::exception_ptr failure;
    try {
        QCoro::Task<> initialising = backend->init(std::move(credential), workDir);
        co_await boundTo(this, std::move(initialising));
    } catch (const OwnerGone&) {
        // Leaves at once, because everything after the try block touches members of an object that
        // may no longer exist.
        throw;
    } catch (...) {
        // Kept for later instead of thrown here: the state must be settled and the signal sent on
        // failure too, or a pass waiting for the binding would never wake.
        failure = std::current_exception();
        bindFailure_ = currentFailureText();
    }
    // A transport that finishes initialising after dispose() is not stored, so the sync does not
    // come back to life.
    if (!failure && !disposed_)
        backend_ = std::move(backend);
    binding_ = backend_ ? Binding::Bound : Binding::Failed;
    // Sent after backend_ and binding_ have their final values, since a waiting pass reads them as
    // soon as it resumes.
    Q_EMIT bindingSettled();
    if (failure)
        std::rethrow_exception(failure);
}

// Returns normally whatever the result, so callers must test backend_ themselves. Without any
// credential it returns silently; after a failed binding each pass logs the stored reason again.
QCoro::Task<> ContentFileSync::awaitBinding()
{
    if (backend_ || binding_ == Binding::None)
        co_return;
    if (binding_ == Binding::Pending) {
        auto settled = qCoro(this, &ContentFileSync::bindingSettled);
        co_await std::move(settled);
    }
    if (!backend_)
        warnContentFile(u"await bindCredential failed: "_s + bindFailure_);
}

// The failure is counted with or without a run context, so a follow-up pass without one still
// reports it in its outcome. The causes list grows by one entry per failure, in step with the
// count.
void ContentFileSync::Counts::addFailed(std::optional<SyncRunContext>& run, const QString& id,
                                        const QString& action, const FileFailure& failure)
{
    if (run)
        run->logDecision(kContentStage, kContentEntity, id, action, failure.reason,
                         Json{{"cause", utf8(failure.cause)}}, true);
    ++failed;
    causes.append(failure.cause);
}

// Splits the current exception into a fixed reason code, a cause to show the user and the raw
// text. Outside a catch block there would be no current exception to read.
ContentFileSync::FileFailure ContentFileSync::failedFile(const QString& reason, const QString& what)
{
    logCaught(kLogTag, what + u": "_s, {.level = LogLevel::Warn});
    const QString error = currentFailureText();
    return {.reason = reason, .cause = contentFailureCause(std::current_exception()), .error = error};
}

QCoro::Task<ContentFileSyncOutcome> ContentFileSync::runSerialized(const SyncRunContext& run)
{
    // Copied before anything waits: the caller's context may not outlive the call.
    return runSerializedWith(std::optional<SyncRunContext>(run));
}

// Lets one pass run at a time. A call that arrives during a pass gets an empty outcome at once,
// not the result of the running pass, so an empty outcome does not mean that there was nothing to
// copy.
QCoro::Task<ContentFileSyncOutcome> ContentFileSync::runSerializedWith(std::optional<SyncRunContext> run)
{
    QCoro::Task<> binding = awaitBinding();
    co_await boundTo(this, std::move(binding));
    if (!backend_ || disposed_)
        co_return ContentFileSyncOutcome{};
    // Tested after the wait for the binding, with no further wait before running_ is set. Several
    // calls may wake from the same binding signal; the first one takes the pass and the others
    // only ask for a rerun.
    if (running_) {
        rerunRequested_ = true;
        co_return ContentFileSyncOutcome{};
    }
    running_ = true;
    ContentFileSyncOutcome outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<ContentFileSyncOutcome> pass = this->run(std::move(run));
        outcome = co_await boundTo(this, std::move(pass));
    } catch (const OwnerGone&) {
        // running_ is left alone here, as the object that holds it may already be destroyed.
        throw;
    } catch (...) {
        // Held back so that running_ is cleared and a requested rerun still starts. Thrown
        // straight away, it would leave running_ set and block later passes.
        failure = std::current_exception();
    }
    running_ = false;
    if (rerunRequested_ && !disposed_) {
        // Cleared before the new pass starts, so a call arriving during that pass can ask for
        // another one. Three calls during one pass set the same flag and lead to one follow-up,
        // not three.
        rerunRequested_ = false;
        // The object is handed over as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda, a temporary that is gone once this
        // statement ends and the coroutine may still be waiting.
        startDetached(
            [](ContentFileSync* self) -> QCoro::Task<> {
                QCoro::Task<ContentFileSyncOutcome> again = self->runSerializedWith(std::nullopt);
                co_await std::move(again);
            }(this),
            kLogTag);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

// Runs the four stages strictly one after another. Failed articles end up in the outcome's count
// and error text; an exception leaving a stage skips the later stages and the stage report as
// well.
QCoro::Task<ContentFileSyncOutcome> ContentFileSync::run(std::optional<SyncRunContext> run)
{
    QCoro::Task<> binding = awaitBinding();
    co_await boundTo(this, std::move(binding));
    // A copy of the shared pointer keeps the transport alive for the whole pass even when
    // dispose() empties backend_ meanwhile.
    const std::shared_ptr<CloudBackend> backend = backend_;
    if (!backend)
        co_return ContentFileSyncOutcome{};
    // Taken after the binding wait, so the reported cost covers only the stages.
    const qint64 startMs = services_.clock.nowMs();
    QCoro::Task<Counts> pushing = pushPending(backend, run);
    const Counts pushed = co_await boundTo(this, std::move(pushing));
    QCoro::Task<Counts> removing = removePurged(backend, run);
    const Counts removed = co_await boundTo(this, std::move(removing));
    QCoro::Task<Counts> restoring = restoreMissing(backend, run);
    const Counts restored = co_await boundTo(this, std::move(restoring));
    QCoro::Task<Counts> pulling = pullMissing(backend, run);
    const Counts pulled = co_await boundTo(this, std::move(pulling));
    // Restored articles count as pushed and are also given on their own: 3 pushed and 1 restored
    // gives pushed = 4 and resent = 1. Articles that the download stage ended up sending again are
    // part of pulled, because that stage has a single moved count.
    ContentFileSyncOutcome outcome{.failed = removed.failed + pushed.failed + restored.failed + pulled.failed,
                                   .pulled = pulled.moved,
                                   .pushed = pushed.moved + restored.moved,
                                   .resent = restored.moved};
    outcome.notices = pulled.notices;
    if (outcome.failed >= 1)
        outcome.error = contentFailureMessage(outcome.failed, removed.causes + pushed.causes +
                                                                  restored.causes + pulled.causes);
    if (run) {
        run->logStageDone(kContentStage, {.pulled = outcome.pulled,
                                          .pushed = outcome.pushed,
                                          .skipped = 0,
                                          .costMs = services_.clock.nowMs() - startMs,
                                          .error = outcome.error});
    }
    co_return outcome;
}

QCoro::Task<QString> ContentFileSync::resolveDataDir()
{
    if (services_.dataDir) {
        QCoro::Task<QString> resolving = services_.dataDir();
        co_return co_await std::move(resolving);
    }
    QCoro::Task<QString> resolving = AppStoragePaths::resolveDataDirectory();
    co_return co_await std::move(resolving);
}

// Sends each selected article and then marks its row. A failed article is counted and left
// unmarked while the loop goes on with the next one.
QCoro::Task<ContentFileSync::Counts> ContentFileSync::pushPending(std::shared_ptr<CloudBackend> backend,
                                                                  std::optional<SyncRunContext> run)
{
    QCoro::Task<Selected<ContentFileRow>> selecting =
        withDataDir(ContentFileRows::selectToPush(services_.database));
    const Selected<ContentFileRow> selected = co_await std::move(selecting);
    Counts counts;
    // A text sent again fills only a storage that holds no text of its article; one listing tells
    // which articles' folders a moved-to storage has at all.
    std::optional<QSet<QString>> listed;
    // The listing costs a request, so it is made only when at least one row is a resend; a pass
    // with nothing but edits skips it.
    if (std::any_of(selected.rows.cbegin(), selected.rows.cend(),
                    [](const ContentFileRow& row) { return row.isResend(); })) {
        QCoro::Task<std::optional<QSet<QString>>> listing = listedArticleFolders(backend);
        listed = co_await whileLive(std::move(listing));
    }
    for (const ContentFileRow& row : selected.rows) {
        const std::optional<ArticleFolder> folder = ArticleFolder::of(selected.dataDir, row.id);
        std::optional<FileFailure> failure;
        QString hash;
        ContentPictureCheck::PictureHashes images;
        if (folder) {
            // Decides whether pushOne must look before it writes the text. An edited article
            // always replaces the stored text. A resend looks first when its folder is listed, and
            // also when the listing gave no answer; when the listing worked and lacks the id,
            // there is nothing to protect and the check is saved.
            const bool fillOnly = row.isResend() && (!listed || listed->contains(row.id));
            QCoro::Task<Pushed> pushing = pushOne(backend, *folder, fillOnly);
            Pushed pushed = co_await whileLive(std::move(pushing));
            failure = std::move(pushed.failure);
            hash = std::move(pushed.hash);
            images = std::move(pushed.images);
        } else {
            warnContentFile(u"read local content failed: not an article id that can name a folder"_s);
            failure = FileFailure{.reason = u"read_local_content_failed"_s, .cause = u"本地文件读写失败"_s};
        }
        if (failure) {
            counts.addFailed(run, row.id, u"push_failed"_s, *failure);
            continue;
        }
        // Marks the row with the hashes of the bytes actually read for sending, and compares it
        // with the row as selected. An edit in between makes this answer false, and the article is
        // then counted neither as moved nor as failed.
        QCoro::Task<bool> marking = ContentFileRows::markPushed(services_.database, row, hash, images);
        const bool marked = co_await whileLive(std::move(marking));
        if (!marked) {
            // Edited while it was sent: the newer content goes with the next pass.
            UnifiedLog::info(kLogTag,
                             u"content changed during upload (%1): sent again next time"_s.arg(row.id));
            continue;
        }
        if (run)
            run->logDecision(kContentStage, kContentEntity, row.id, u"push"_s, u"content_not_synced"_s);
        ++counts.moved;
    }
    // Depends on rows marked, not on files sent: a pass whose only upload was overtaken by an edit
    // does not call it.
    if (counts.moved > 0 && onContentPushed_)
        onContentPushed_();
    co_return counts;
}

// Sends the text first, then the pictures one by one, and gives back their hashes for the row. The
// first file that fails ends the article, and the hashes gathered so far are dropped with it.
QCoro::Task<ContentFileSync::Pushed> ContentFileSync::pushOne(std::shared_ptr<CloudBackend> backend,
                                                              ArticleFolder folder, bool fillOnly)
{
    const QString id = folder.id();
    QByteArray content;
    try {
        QCoro::Task<QByteArray> reading = runInBackground([folder] { return folder.readContent(); });
        content = co_await whileLive(std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return Pushed{.failure = failedFile(u"read_local_content_failed"_s,
                                               u"read local content failed ("_s + id + u")"_s)};
    }
    // Size and hash are taken now because the upload below moves the bytes away. The hash is also
    // returned when the storage already held a text and nothing was uploaded.
    const qint64 bytes = content.size();
    const QString hash = articleTextHash(content);
    try {
        bool held = false;
        if (fillOnly) {
            QCoro::Task<bool> checking = holdsText(backend, id);
            held = co_await whileLive(std::move(checking));
        }
        if (!held) {
            QCoro::Task<std::optional<QString>> uploading =
                backend->uploadBytes(std::move(content), remoteFolderOf(id) + u"/content.md"_s);
            // Only an exception counts as a failed upload; the returned value is not used.
            co_await whileLive(std::move(uploading));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return Pushed{.failure = failedFile(u"upload_content_md_failed"_s,
                                               u"push content.md failed ("_s + id + u")"_s)};
    }

    QCoro::Task<std::optional<QStringList>> listing =
        runInBackground([folder] { return ContentFileDisk::localImageNames(folder); });
    const std::optional<QStringList> names = co_await whileLive(std::move(listing));
    // No list (folder not in place) differs from an empty list (no pictures) only in this warning.
    // In both cases the article still counts as sent, with no picture hashes.
    if (!names)
        warnContentFile(u"local images folder is not in place ("_s + id + u"): no images sent"_s);
    ContentPictureCheck::PictureHashes sent;
    // Pictures are sent even when the text was left as the storage had it, since the check above
    // covers the text only.
    for (const QString& name : names.value_or(QStringList{})) {
        try {
            QCoro::Task<QByteArray> reading =
                runInBackground([folder, name] { return ContentFileDisk::readImage(folder, name); });
            QByteArray image = co_await whileLive(std::move(reading));
            // Hashed before the bytes are moved into the upload, and entered in the map only after
            // that upload succeeded, so the map names just the pictures that went up.
            const QString imageHash = ContentPictureCheck::hashOf(image);
            QCoro::Task<std::optional<QString>> uploading =
                backend->uploadBytes(std::move(image), remoteFolderOf(id) + u"/images/"_s + name);
            co_await whileLive(std::move(uploading));
            sent.insert(name, imageHash);
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            // The article stays unsent, so the next pass sends its files again.
            co_return Pushed{.failure = failedFile(u"upload_image_failed"_s,
                                                   u"push image failed ("_s + id + u"/"_s + name + u")"_s)};
        }
    }
    UnifiedLog::behavior(u"content_push"_s, {.input = Json{{"articleId", utf8(id)}},
                                             .output = Json{{"images", sent.size()}, {"bytes", bytes}}});
    co_return Pushed{.hash = hash, .images = std::move(sent)};
}

// Downloads the selected articles one by one and turns the end of each into counts: Failed adds a
// failure, Pulled and Resent add to moved, and Superseded adds to neither because the local edit
// wins.
QCoro::Task<ContentFileSync::Counts> ContentFileSync::pullMissing(std::shared_ptr<CloudBackend> backend,
                                                                  std::optional<SyncRunContext> run)
{
    QCoro::Task<Selected<ContentFileRow>> selecting =
        withDataDir(ContentFileRows::selectToPull(services_.database));
    const Selected<ContentFileRow> selected = co_await std::move(selecting);
    Counts counts;
    bool reportedWrongText = false;
    for (const ContentFileRow& row : selected.rows) {
        const std::optional<ArticleFolder> folder = ArticleFolder::of(selected.dataDir, row.id);
        // Unlike the push stage, an id that cannot name a folder is passed over here without a
        // failure.
        if (!folder)
            continue;
        QCoro::Task<PullOutcome> pulling = pullOne(backend, row, *folder);
        const PullOutcome outcome = co_await whileLive(std::move(pulling));
        switch (outcome.end) {
        case PullEnd::Failed:
            // The row stays as it is, so the next pass tries again.
            counts.addFailed(run, row.id, u"pull_failed"_s,
                             {.reason = outcome.error.isEmpty() ? u"download_failed"_s : outcome.error,
                              .cause = outcome.cause});
            break;
        case PullEnd::Pulled:
            if (run)
                run->logDecision(kContentStage, kContentEntity, row.id, u"pull"_s,
                                 u"content_missing_or_outdated"_s,
                                 Json{{"bytes", outcome.bytes}, {"images", outcome.images}});
            ++counts.moved;
            // Set only when the download met a local text that had to be kept, which an ordinary
            // pull does not report.
            if (outcome.settled)
                noteTextConflict(row.id, *outcome.settled, counts, run);
            break;
        case PullEnd::Resent:
            if (run)
                run->logDecision(kContentStage, kContentEntity, row.id, u"push"_s,
                                 u"stored_files_not_named"_s);
            ++counts.moved;
            break;
        case PullEnd::Superseded:
            UnifiedLog::info(
                kLogTag, u"content changed locally during download (%1): local content kept"_s.arg(row.id));
            break;
        }
        // Gathered over the whole loop so that the callback runs once, however many articles
        // reported a wrong text.
        reportedWrongText = reportedWrongText || outcome.reportedWrongText;
    }
    // The records that now say a text is not stored go up at once.
    if (reportedWrongText && onContentPushed_)
        onContentPushed_();
    co_return counts;
}

// Works from checks to writes: stamp the local text, try to settle without a download, fetch the
// text, compare it with the record, fetch the pictures, and commit the text last. A failure before
// the commit therefore leaves the local text and the row as they were.
QCoro::Task<ContentFileSync::PullOutcome> ContentFileSync::pullOne(std::shared_ptr<CloudBackend> backend,
                                                                   ContentFileRow row, ArticleFolder folder)
{
    // Taken before the first request. A later stamp would accept an edit made during the download
    // as the starting point, and the commit could then replace it.
    QCoro::Task<ContentFileDisk::ContentStamp> stamping =
        runInBackground([folder] { return ContentFileDisk::stampOf(folder); });
    const ContentFileDisk::ContentStamp stamp = co_await whileLive(std::move(stamping));
    // This device holds the text and pictures the record names (and no text of its own waits aside):
    // it only pulls after another device said the storage lacks some of them, and sends them again.
    if (row.namesText() && row.imageHashes) {
        QCoro::Task<bool> checking = runInBackground([folder, row] {
            return ContentFileDisk::textConflictOf(folder) == ContentFileDisk::TextConflict::None &&
                   ContentFileDisk::holdsFiles(folder, *row.contentHash, *row.imageHashes);
        });
        if (co_await whileLive(std::move(checking))) {
            QCoro::Task<PullOutcome> resending = resendHeld(backend, row, folder);
            co_return co_await whileLive(std::move(resending));
        }
    }
    // Stays empty in one case that goes on: the record names a text and the storage says the file
    // is missing.
    std::optional<QByteArray> content;
    try {
        QCoro::Task<QByteArray> downloading =
            backend->downloadBytes(remoteFolderOf(row.id) + u"/content.md"_s);
        content = co_await whileLive(std::move(downloading));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // The storage holds no text where the record names one: settled below like another text.
        if (!row.namesText() || !isMissingRemoteFile(std::current_exception())) {
            logCaught(kLogTag, u"pull content.md failed ("_s + row.id + u"): "_s, {.level = LogLevel::Warn});
            const QString error = currentFailureText();
            co_return PullOutcome{.end = PullEnd::Failed,
                                  .error = error,
                                  .cause = contentFailureCause(std::current_exception())};
        }
    }
    // A text another device sent without knowing of the one the record names (after a storage
    // change, say) is not taken for it.
    if (row.namesText() && (!content || articleTextHash(*content) != *row.contentHash)) {
        // A network's page in the storage's place says nothing of the storage.
        if (content && ContentPictureCheck::refusalOf(*content, std::nullopt)) {
            warnContentFile(u"pull content.md refused ("_s + row.id + u"): a web page"_s);
            co_return PullOutcome{
                .end = PullEnd::Failed, .error = u"text_is_web_page"_s, .cause = kWebPageCause};
        }
        QCoro::Task<PullOutcome> settling = settleWrongText(backend, row, folder);
        PullOutcome settled = co_await whileLive(std::move(settling));
        // A text the storage does not hold at all is missing, not another version.
        if (!content && settled.reportedWrongText)
            settled.cause = kMissingTextCause;
        co_return settled;
    }
    // Images of the same name as ones added by a local edit since the selection are not replaced.
    QCoro::Task<bool> checking = ContentFileRows::isUnchanged(services_.database, row, folder, stamp);
    const bool unchanged = co_await whileLive(std::move(checking));
    if (!unchanged)
        co_return PullOutcome{.end = PullEnd::Superseded};
    // Content has a value from here on: it can be empty only when the record names a text, and
    // that case returned above.
    QStringList referenced = ContentFileDisk::referencedImageNames(*content);
    QCoro::Task<ImagesPulled> imagesPulling =
        pullImages(backend, folder, std::move(referenced), row.imageHashes);
    const ImagesPulled pulledImages = co_await whileLive(std::move(imagesPulling));
    // Without all its images the text is not taken either: the article is fetched whole next time.
    if (pulledImages.failure && pulledImages.storageWrong && row.namesText()) {
        QCoro::Task<PullOutcome> reporting = reportNotStored(row, *pulledImages.failure);
        co_return co_await whileLive(std::move(reporting));
    }
    if (pulledImages.failure) {
        co_return PullOutcome{.end = PullEnd::Failed,
                              .error = pulledImages.failure->error,
                              .cause = pulledImages.failure->cause};
    }
    const int images = pulledImages.images;
    // Read before the commit, which moves the bytes out of content.
    const qint64 bytes = content->size();
    // Gets the same stamp as the check before the pictures, because fetching them takes time in
    // which the user may edit. An empty answer means the local content is kept, though pictures
    // already written stay in the folder.
    QCoro::Task<std::optional<ContentFileRows::PulledText>> committing = ContentFileRows::commitPulled(
        services_.database, row, folder, stamp, std::move(*content), services_.clock.now());
    const std::optional<ContentFileRows::PulledText> written = co_await whileLive(std::move(committing));
    if (!written)
        co_return PullOutcome{.end = PullEnd::Superseded};
    UnifiedLog::behavior(u"content_pull"_s, {.input = Json{{"articleId", utf8(row.id)}},
                                             .output = Json{{"images", images}, {"bytes", bytes}}});
    std::optional<ContentFileRows::PulledText> settled;
    if (written->keptAs || written->mineKept)
        settled = *written;
    co_return PullOutcome{.end = PullEnd::Pulled, .bytes = bytes, .images = images, .settled = settled};
}

// Fetches the pictures into the article's folder and tells a faulty storage from a faulty
// transfer. Pictures that are missing or refused are collected while the loop goes on, so the
// failure covers them together; a transfer or write error ends the loop at once.
QCoro::Task<ContentFileSync::ImagesPulled>
ContentFileSync::pullImages(std::shared_ptr<CloudBackend> backend, ArticleFolder folder,
                            QStringList referenced, std::optional<ContentPictureCheck::PictureHashes> named)
{
    const QString id = folder.id();
    const QString remoteImages = remoteFolderOf(id) + u"/images"_s;
    QStringList listed;
    try {
        QCoro::Task<QList<CloudFile>> listingTask = backend->listFiles(remoteImages);
        const QList<CloudFile> listing = co_await whileLive(std::move(listingTask));
        for (const CloudFile& entry : listing) {
            // The name comes from the storage and becomes part of a local file name, so it is
            // checked first. A refused name is skipped and does not fail the article.
            if (ContentFileDisk::isSafeRemoteImageName(entry.name))
                listed.append(entry.name);
            else
                // The name itself stays out of the log: it may hold anything.
                warnContentFile(u"remote image name refused ("_s + id + u")"_s);
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return ImagesPulled{
            .failure = failedFile(u"list_images_failed"_s, u"list remote images failed ("_s + id + u")"_s)};
    }
    // A listing may leave pictures out (a storage answering an empty folder): the pictures the
    // text shows and the record names are asked for by name as well.
    const ContentPictureCheck::PictureHashes namedHashes =
        named.value_or(ContentPictureCheck::PictureHashes{});
    QStringList unlisted;
    // Adds each name once. With "a" listed, "a" and "b" in the text and "b" and "c" in the record,
    // unlisted becomes "b", "c" and three pictures are fetched.
    for (const QString& name : referenced + namedHashes.keys()) {
        if (!listed.contains(name) && !unlisted.contains(name) &&
            ContentFileDisk::isSafeRemoteImageName(name))
            unlisted.append(name);
    }
    const QStringList names = listed + unlisted;
    if (names.isEmpty())
        co_return ImagesPulled{};
    try {
        QCoro::Task<> preparing = runInBackground([folder] { folder.prepareImages(); });
        co_await whileLive(std::move(preparing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return ImagesPulled{.failure = failedFile(u"prepare_images_failed"_s,
                                                     u"create images folder failed ("_s + id + u")"_s)};
    }
    int images = 0;
    PicturesNotStored notStored;
    for (const QString& name : names) {
        // A picture the record does not name has no hash, so its bytes cannot be compared with an
        // expected version.
        const std::optional<QString> namedHash =
            namedHashes.contains(name) ? std::optional(namedHashes.value(name)) : std::nullopt;
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> downloading = backend->downloadBytes(remoteImages + u'/' + name);
            bytes = co_await whileLive(std::move(downloading));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            // A missing picture has three outcomes. Named by the record: noted as not stored, and
            // the loop goes on. Only shown in the text: skipped without failing. Listed but gone
            // when asked for, and not named: a failed download, as with any other error.
            if (isMissingRemoteFile(std::current_exception())) {
                if (namedHash) {
                    warnContentFile(u"named image not in the storage ("_s + id + u"/"_s + name + u")"_s);
                    notStored.missing.append(name);
                    continue;
                }
                // A picture the text shows that neither the listing nor the record names: the
                // device that sent the text did not hold it either, so waiting for it would never end.
                if (unlisted.contains(name)) {
                    warnContentFile(u"referenced image not in the storage ("_s + id + u")"_s);
                    continue;
                }
            }
            co_return ImagesPulled{.images = images,
                                   .failure =
                                       failedFile(u"download_image_failed"_s,
                                                  u"pull image failed ("_s + id + u"/"_s + name + u")"_s)};
        }
        // Checked before writing, so a refused download does not replace a local picture of the
        // same name.
        if (const auto refusal = ContentPictureCheck::refusalOf(bytes, namedHash)) {
            warnContentFile(u"pull image refused ("_s + id + u"/"_s + name + u"): not the picture"_s);
            (*refusal == ContentPictureCheck::Refusal::WebPage ? notStored.webPages : notStored.otherBytes)
                .append(name);
            continue;
        }
        try {
            QCoro::Task<QString> writing = runInBackground(
                [folder, name, bytes = std::move(bytes)] { return folder.writeImage(name, bytes); });
            co_await whileLive(std::move(writing));
            ++images;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            co_return ImagesPulled{.images = images,
                                   .failure =
                                       failedFile(u"write_image_failed"_s,
                                                  u"write image failed ("_s + id + u"/"_s + name + u")"_s)};
        }
    }
    // Pictures that passed are already written even when others are missing. One missing picture
    // and one web page together give storageWrong = false, so the record stays unchanged and the
    // pull simply fails for now.
    if (notStored.isEmpty())
        co_return ImagesPulled{.images = images};
    // A web page says nothing of the storage (a network answered in its place).
    co_return ImagesPulled{.images = images,
                           .failure = FileFailure{.reason = notStored.reason(),
                                                  .cause = notStored.cause(),
                                                  .error = notStored.reason()},
                           .storageWrong = notStored.webPages.isEmpty()};
}

// The flag goes up before anything else, so a pass in progress sees it at its next whileLive step,
// and a binding still under way will not store its transport. With backend_ empty and binding_ at
// None, a later pass returns an empty outcome without a warning.
QCoro::Task<> ContentFileSync::dispose()
{
    disposed_ = true;
    rerunRequested_ = false;
    binding_ = Binding::None;
    // Emptied before the wait below, so no new pass can take a transport that is being released,
    // and a second call finds nothing left to release.
    const std::shared_ptr<CloudBackend> backend = std::exchange(backend_, nullptr);
    // A pass in progress still holds the transport; it lets go at its next step.
    if (backend && !running_) {
        QCoro::Task<> releasing = backend->dispose();
        co_await std::move(releasing);
    }
}
