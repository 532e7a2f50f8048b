/*
 * Brings each article's annotation bundle and its file on the storage into step, one article after
 * another. A run reads the state rows and the purged articles, lists the folder, and drops
 * unchanged articles in a background index. It then pulls, pushes or merges the rest and finally
 * removes the files of purged articles. A download that fails for one file or a file that cannot
 * be read skips that article, while a failed upload ends the run with an error result. Database
 * writes pass along the revision read at the start, so an edit made meanwhile is left for the next
 * run.
 */
#include "app/features/sync/annotation_sync_engine.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/engine/backend_fingerprint.h"
#include "account/src/cloud/engine/cloud_sync_engine_base.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "app/features/sync/sync_diagnostics.h"

#include <QMap>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kAnnotationLogTag = u"Sync/annotations"_s;
// These texts have to match what the store writes to the state rows, since isUnchanged and the
// push decision compare against them.
const QString kSyncedStatus = u"synced"_s;
const QString kPendingStatus = u"pending"_s;

Json bundleCounts(const ArticleAnnotationsBundle& bundle)
{
    // Removed records are counted too, because the lists hold them as tombstones.
    return Json{{"highlights", bundle.highlights.size()}, {"articleNotes", bundle.articleNotes.size()}};
}

Json mergeCounts(const AnnotationMergeResult& merge)
{
    return Json{{"hlFromRemote", merge.hlFromRemote},
                {"hlFromLocal", merge.hlFromLocal},
                {"notesMerged", merge.notesMerged},
                {"threadsMerged", merge.threadsMerged},
                {"articleNotesMerged", merge.articleNotesMerged}};
}

std::optional<QString> mtimeTextOf(const CloudFile& file)
{
    if (!file.mtime)
        return std::nullopt;
    return file.mtime->toString(Qt::ISODateWithMs);
}

// A listing failure that means the folder does not exist yet: the storage's own 404 (or 409 for a
// missing parent). The failure's text is not read: it holds the request path and, offline, words
// like "host not found".
bool isMissingFolderError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure& failure) {
        // A failure that got no response counts as status 0 and so is not taken for a missing
        // folder.
        const int status = failure.response() ? failure.response()->status : 0;
        return status == 404 || status == 409;
    } catch (...) {
    }
    return false;
}

// cloudOp has to return a value, so the delete is wrapped to give one. The answer is true whenever
// it returns; failure comes as an exception.
QCoro::Task<bool> deleteRemoteFile(CloudBackend& backend, QString path)
{
    QCoro::Task<> deleting = backend.deleteFile(std::move(path));
    co_await std::move(deleting);
    co_return true;
}

} // namespace

// One article of a run: its state row and its listed file, each when there is one.
struct AnnotationSyncEngine::Article {
    QString id{};
    // A row without a file leads to a push or a skip, a file without a row to a pull. The index
    // creates an entry from one or the other, so at least one of the two is set.
    std::optional<AnnotationSyncStateRow> row{};
    std::optional<CloudFile> file{};
};

// The storage holds the version this device synced last, and nothing changed here since.
bool AnnotationSyncEngine::isUnchanged(const Article& article)
{
    // The file's ETag must have a value: two missing ETags would compare equal and hide a change.
    // A storage that lists no ETags therefore has its files downloaded and compared.
    return article.row && article.file && article.file->etag &&
           article.file->etag == article.row->remoteEtag && article.row->syncStatus == kSyncedStatus;
}

// The backend is made from the member credential_, as the one in `setup` has been moved from by
// then. Members are initialised in their declaration order, so credential_ must be declared before
// backend_.
AnnotationSyncEngine::AnnotationSyncEngine(Setup setup)
    : credential_(std::move(setup.credential))
    , workDir_(std::move(setup.workDir))
    , throttle_(setup.throttle)
    , preferences_(setup.preferences)
    , clock_(setup.clock)
    , store_(setup.database)
    , backend_(createCloudBackend(setup.makers, credential_))
{}

AnnotationSyncEngine::~AnnotationSyncEngine() = default;

// A missing bucket or sandbox root becomes an empty text, so each part keeps its place between the
// bars.
QString AnnotationSyncEngine::backendFingerprint() const
{
    // The bucket and the cloud drive's sandbox root name another storage too: without them a
    // switch of bucket would keep the old ETags and every run would stop at the empty-folder guard.
    return QStringList{credential_.fingerprint(), credential_["bucket"].value_or(QString()),
                       credential_["sandboxRoot"].value_or(QString()), workDir_, kRemoteDir}
        .join(u'|');
}

QCoro::Task<SyncResult> AnnotationSyncEngine::sync(QString trigger, const SyncRunContext& run)
{
    // The context is copied before the first wait: the caller's may be gone after it.
    const SyncRunContext context = run;
    const qint64 startedMs = clock_.nowMs();
    // Set again only near the end of a successful run, so a failed one reports zero here and not
    // the count of the run before.
    lastMergedCount_ = 0;
    std::exception_ptr failure;
    try {
        QCoro::Task<SyncResult> steps = runSteps(trigger, context, startedMs);
        SyncResult result = co_await std::move(steps);
        co_return result;
    } catch (const OwnerGone&) {
        // With the engine gone, failedResult must not run, because it reads clock_.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failedResult(trigger, startedMs, failure);
}

QCoro::Task<SyncResult> AnnotationSyncEngine::runSteps(QString trigger, SyncRunContext run, qint64 startedMs)
{
    co_await ensureInit();
    // Has to come before the state rows are read: a change of storage clears their ETags, and rows
    // read earlier would still carry those of the old storage.
    co_await ensureBackendFingerprint();
    QCoro::Task<std::vector<AnnotationSyncStateRow>> reading = store_.statesWithAnnotatedArticles();
    std::vector<AnnotationSyncStateRow> readRows = co_await boundTo(this, std::move(reading));
    // The steps read through this const reference; readRows itself stays movable so that it can be
    // handed off for release at the end.
    const std::vector<AnnotationSyncStateRow>& rows = readRows;
    QCoro::Task<AnnotationBundleStore::PurgedArticles> readingPurged = store_.purgedArticles();
    const AnnotationBundleStore::PurgedArticles purged = co_await boundTo(this, std::move(readingPurged));
    QCoro::Task<QList<CloudFile>> listing = listBundles();
    QList<CloudFile> files = co_await std::move(listing);

    if (files.isEmpty()) {
        // The bundles of purged articles leave the storage on purpose.
        const auto everSynced =
            std::count_if(rows.cbegin(), rows.cend(), [&purged](const AnnotationSyncStateRow& row) {
                // With 12 rows that have an ETag, 2 of them purged, the count is 10 and the run
                // stops before anything is uploaded. Rows that were never synced do not count, so
                // a first run against an empty folder goes on and fills it. A missing folder is
                // listed as empty and meets the same guard.
                return row.remoteEtag.has_value() && !purged.ids.contains(row.articleId);
            });
        if (everSynced > 0) {
            run.logDecision(kStage, u"dir"_s, kRemoteDir, u"abort"_s, u"remote_empty_danger_guard"_s,
                            Json{{"everSynced", everSynced}}, true);
            co_return SyncResult{
                .trigger = trigger, .costMs = clock_.nowMs() - startedMs, .error = kEmptyFolderMessage};
        }
    }

    // Ten thousand bundles indexed on the UI thread, each then awaited only to be skipped, would hold
    // the window for tens of milliseconds: the index is built in the background, and the bundles
    // the storage holds in the synced version are counted there. The rows outlive the wait.
    struct Index {
        QMap<QString, Article> articles;
        QList<Article> purged;
        int unchanged = 0;
    };
    QCoro::Task<Index> indexing = runInBackground([&rows, &purged, files = std::move(files)] {
        Index index;
        for (const AnnotationSyncStateRow& row : rows)
            index.articles[row.articleId] = Article{.id = row.articleId, .row = row};
        for (const CloudFile& file : files) {
            // The suffix is five characters long, so "a.json" gives the id "a", and a file named
            // just ".json" is passed over because its id would be empty.
            if (!file.name.endsWith(u".json"_s) || file.name.size() <= 5)
                continue;
            const QString id = file.name.chopped(5);
            // An id without a state row gets a new entry here, which syncArticle later treats as
            // new to this device.
            Article& article = index.articles[id];
            article.id = id;
            article.file = file;
        }
        for (auto it = index.articles.begin(); it != index.articles.end();) {
            // A purged article's annotations went with it: none come back from the storage.
            if (purged.ids.contains(it.key())) {
                // Tested before isUnchanged on purpose: a purged article whose file still matches
                // would otherwise count as skipped, and its file would stay on the storage.
                index.purged.append(*it);
                it = index.articles.erase(it);
            } else if (isUnchanged(*it)) {
                ++index.unchanged;
                it = index.articles.erase(it);
            } else {
                ++it;
            }
        }
        return index;
    });
    const Index index = co_await boundTo(this, std::move(indexing));
    const QMap<QString, Article>& articles = index.articles;

    RunCounts counts;
    counts.skipped = index.unchanged;
    // Each article is awaited before the next one starts, so the shared counts are changed by one
    // at a time. An exception leaves the loop, but what earlier articles wrote stays written.
    for (const Article& article : articles) {
        QCoro::Task<> handling = syncArticle(article, run, counts);
        co_await std::move(handling);
    }
    for (const Article& article : index.purged) {
        // Until the purge is announced, the file and the state row are left for a later run.
        if (!purged.announced.contains(article.id))
            continue;
        QCoro::Task<> removing = removePurged(article, run, counts);
        co_await std::move(removing);
    }
    lastMergedCount_ = counts.merged;
    // Ten thousand rows freed here would hold the UI thread for milliseconds.
    releaseInBackground(std::move(readRows));
    std::optional<QString> error;
    // Files that could not be removed give the result an error text, while its counts still report
    // the work that was done.
    if (counts.unremoved > 0)
        error = kPurgedNotRemovedMessage.arg(counts.unremoved);
    co_return SyncResult{.trigger = trigger,
                         .pulled = counts.pulled,
                         .pushed = counts.pushed,
                         .skipped = counts.skipped,
                         .removed = counts.removed,
                         .costMs = clock_.nowMs() - startedMs,
                         .error = error};
}

// Once the storage holds the article's tombstone, its bundle leaves the storage: the devices that
// pulled it drop those annotations with the purge, and a new device never gets them.
QCoro::Task<> AnnotationSyncEngine::removePurged(Article article, SyncRunContext run, RunCounts& counts)
{
    const QString& id = article.id;
    // Without a file only the state row is left to clear.
    if (article.file) {
        const QString path = kRemoteDir + u'/' + id + u".json"_s;
        try {
            QCoro::Task<bool> deleting =
                cloudOp<bool>([path](CloudBackend& backend) { return deleteRemoteFile(backend, path); });
            co_await std::move(deleting);
        } catch (const CloudRateLimitedException&) {
            // A rate limit ends the whole run, while other failures below are counted and the
            // remaining purged articles still get their turn.
            throw;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            decide(run, id, u"remove_failed"_s, LogError::current().message, Json::object(), true);
            ++counts.unremoved;
            // Leaves before forgetPurged, so the state row stays until a later run has removed the
            // file.
            co_return;
        }
        decide(run, id, u"remove"_s, u"article_purged"_s);
        ++counts.removed;
    }
    QCoro::Task<> forgetting = store_.forgetPurged(id);
    co_await boundTo(this, std::move(forgetting));
}

// Three facts decide the path: whether there is a state row, whether there is a file, and whether
// its ETag is the one last synced. No row means a pull. No file, or a known file with local
// changes, means a push without a download. What remains is downloaded and merged.
QCoro::Task<> AnnotationSyncEngine::syncArticle(Article article, SyncRunContext run, RunCounts& counts)
{
    const QString& id = article.id;
    const std::optional<CloudFile>& file = article.file;
    const std::optional<QString> fileEtag = file ? file->etag : std::nullopt;

    if (!article.row) {
        QCoro::Task<std::optional<ArticleAnnotationsBundle>> downloading = downloadBundle(id, run);
        const std::optional<ArticleAnnotationsBundle> remote = co_await std::move(downloading);
        if (!remote)
            co_return;
        // An article without a row came from the listing, so `file` has a value here.
        const AnnotationBundleStore::Written written{fileEtag, mtimeTextOf(*file), kSyncedStatus};
        // Passing no revision means the bundle is stored only if there is still no state row. If
        // one appeared during the download, nothing is written or counted, and the next run merges
        // the two.
        QCoro::Task<bool> persisting = store_.persistBundle(*remote, written, std::nullopt);
        if (co_await boundTo(this, std::move(persisting))) {
            decide(run, id, u"pull_new"_s, u"local_absent"_s, bundleCounts(*remote));
            ++counts.pulled;
        }
        co_return;
    }

    const AnnotationSyncStateRow& row = *article.row;
    // A listed file without an ETag is never known, even when the row has none either.
    const bool etagKnown = fileEtag && fileEtag == row.remoteEtag;
    if (isUnchanged(article)) {
        ++counts.skipped;
        co_return;
    }
    QCoro::Task<ArticleAnnotationsBundle> loading = loadLocalBundle(id, row);
    const ArticleAnnotationsBundle local = co_await boundTo(this, std::move(loading));

    // Nothing here, nothing there and never synced: a push would only create a file without
    // records. If the row does have an ETag, the empty bundle is pushed in place of the file that
    // is gone.
    if (!file && local.isEmpty() && !row.remoteEtag) {
        ++counts.skipped;
        co_return;
    }
    // Overwriting without a merge loses nothing, because the listed file is the version this
    // device already synced. With "a1" in the row and a pending status, a file at "a1" is pushed
    // over, while one at "b2" goes on to the merge.
    if (!file || (etagKnown && row.syncStatus == kPendingStatus)) {
        QCoro::Task<std::optional<QString>> uploading = uploadBundle(local);
        const std::optional<QString> etag = co_await std::move(uploading);
        // The answer is not needed: the upload has happened and counts as a push either way. If
        // the article changed during the upload, the row keeps its old ETag, and the next run sees
        // a different file and merges.
        QCoro::Task<bool> marking =
            store_.markSynced(id, local.revision, local.updatedAt, etag, row.revision);
        co_await boundTo(this, std::move(marking));
        if (file)
            decide(run, id, u"push_dirty"_s, u"etag_unchanged_local_pending"_s, bundleCounts(local));
        else
            decide(run, id, u"push_new"_s, u"remote_absent"_s, bundleCounts(local));
        ++counts.pushed;
        co_return;
    }

    QCoro::Task<std::optional<ArticleAnnotationsBundle>> downloading = downloadBundle(id, run);
    const std::optional<ArticleAnnotationsBundle> remote = co_await std::move(downloading);
    if (!remote)
        co_return;
    const AnnotationMergeResult merge = mergeAnnotationBundles(local, *remote, clock_);
    const ArticleAnnotationsBundle& merged = merge.merged;
    // Both sides hold the same records although the ETag or status did not match. Only the state
    // row is brought up to date, so that the next run can skip the article if the storage gives an
    // ETag.
    if (!merge.localChanged && !merge.remoteChanged) {
        QCoro::Task<bool> marking =
            store_.markSynced(id, merged.revision, merged.updatedAt, fileEtag, row.revision);
        co_await boundTo(this, std::move(marking));
        ++counts.skipped;
        co_return;
    }
    if (merge.localChanged) {
        // The merge is stored before it is uploaded, as pending and with the ETag of the file just
        // read. If the upload then fails, the next run finds that same ETag and pushes the stored
        // merge without downloading again.
        const QString status = merge.remoteChanged ? kPendingStatus : kSyncedStatus;
        const AnnotationBundleStore::Written written{fileEtag, mtimeTextOf(*file), status};
        QCoro::Task<bool> persisting = store_.persistBundle(merged, written, row.revision);
        if (!co_await boundTo(this, std::move(persisting))) {
            // Changed here while the run merged: the next run merges again with that change.
            UnifiedLog::debug(kAnnotationLogTag, u"本地批注在同步中有改动，留待下一轮: "_s + id);
            co_return;
        }
        // The file already holds every merged record, so the pull is complete without an upload.
        if (!merge.remoteChanged) {
            decide(run, id, u"pull_update"_s, u"remote_newer"_s, bundleCounts(merged));
            ++counts.pulled;
            co_return;
        }
    }
    // Reached only when the remote side lacks something; the other outcomes have returned above.
    QCoro::Task<std::optional<QString>> uploading = uploadBundle(merged);
    const std::optional<QString> etag = co_await std::move(uploading);
    // When the merge was written locally the row holds the merged revision; otherwise still the
    // one this run read.
    const qint64 seen = merge.localChanged ? merged.revision : row.revision;
    // With local at 3, remote at 5 and changes on both sides, the stored merge is at 6, so 6 is
    // expected. If the local records needed no change, the row is still at 3.
    QCoro::Task<bool> marking = store_.markSynced(id, merged.revision, merged.updatedAt, etag, seen);
    co_await boundTo(this, std::move(marking));
    if (merge.localChanged) {
        decide(run, id, u"merge_both"_s, u"concurrent_edit_union_lww"_s, mergeCounts(merge));
        ++counts.pulled;
        ++counts.pushed;
        ++counts.merged;
    } else {
        decide(run, id, u"push_update"_s, u"local_newer"_s, bundleCounts(merged));
        ++counts.pushed;
    }
}

QCoro::Task<ArticleAnnotationsBundle> AnnotationSyncEngine::loadLocalBundle(QString articleId,
                                                                            AnnotationSyncStateRow row)
{
    return store_.loadBundle(std::move(articleId), std::move(row));
}

QCoro::Task<> AnnotationSyncEngine::ensureInit()
{
    if (initialized_)
        co_return;
    QCoro::Task<> initialising = backend_->init(credential_, workDir_);
    co_await boundTo(this, std::move(initialising));
    // Set only after init has succeeded, so a failed attempt is repeated by the next run.
    initialized_ = true;
}

QCoro::Task<> AnnotationSyncEngine::ensureBackendFingerprint()
{
    const QString current = backendFingerprint();
    const std::optional<QString> stored = preferences_.getString(kBackendFingerprintKey);
    if (stored == current)
        co_return;
    // Without a stored fingerprint there is nothing to forget. The remote state is cleared before
    // the new fingerprint is saved: if clearing fails, the old one stays and the next run tries
    // again.
    if (stored && !isSameStorage(*stored, current)) {
        QCoro::Task<> forgetting = store_.forgetRemoteState();
        co_await boundTo(this, std::move(forgetting));
    }
    // Also rewrites a fingerprint of the earlier form, which may hold a password.
    preferences_.setString(kBackendFingerprintKey, current);
}

// List, download, upload and delete requests go through here, so throttle_ decides when each one
// starts. The request may run after a wait, so its lambda should hold the path and bytes by value.
// T cannot be void, because the result is kept in a variable.
template <typename T>
QCoro::Task<T> AnnotationSyncEngine::cloudOp(std::function<QCoro::Task<T>(CloudBackend&)> request)
{
    // The pace may end after the engine (and its transport) is gone.
    const QPointer<AnnotationSyncEngine> self(this);
    QCoro::Task<T> paced = throttle_.paced<T>([self, request] {
        if (!self)
            throw OwnerGone();
        return request(*self->backend_);
    });
    T value = co_await boundTo(this, std::move(paced));
    co_return value;
}

QCoro::Task<QList<CloudFile>> AnnotationSyncEngine::listBundles()
{
    const QString dir = kRemoteDir;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<CloudFile>> listing =
            cloudOp<QList<CloudFile>>([dir](CloudBackend& backend) { return backend.listFiles(dir); });
        QList<CloudFile> files = co_await std::move(listing);
        co_return files;
    } catch (const StorageUnavailableError&) {
        // Left to sync, which reports an unavailable storage in its result.
        throw;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Any other failure must not pass for an empty folder, or articles would be treated as having
    // no file.
    if (!isMissingFolderError(failure))
        std::rethrow_exception(failure);
    co_return QList<CloudFile>{};
}

// None means the reason has been logged and the article is left alone for this run: syncArticle
// then returns without changing its rows or the counts.
QCoro::Task<std::optional<ArticleAnnotationsBundle>> AnnotationSyncEngine::downloadBundle(QString articleId,
                                                                                          SyncRunContext run)
{
    const QString path = kRemoteDir + u'/' + articleId + u".json"_s;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> download =
            cloudOp<QByteArray>([path](CloudBackend& backend) { return backend.downloadBytes(path); });
        bytes = co_await std::move(download);
    } catch (const StorageUnavailableError&) {
        // An unavailable storage ends the run here, where other download errors skip just this
        // article.
        throw;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        decide(run, articleId, u"skip_download_error"_s, LogError::current().message, Json::object(), true);
        co_return std::nullopt;
    }
    std::optional<ArticleAnnotationsBundle> bundle;
    try {
        // Decoding turns malformed bytes into replacement characters, so encoding the text again
        // gives different bytes.
        const QString text = QString::fromUtf8(bytes);
        // Malformed UTF-8 is refused rather than read with replacement characters.
        if (text.toUtf8() != bytes)
            throw AnnotationBundleParseError(u"(utf-8)"_s);
        const Json object = Json::parse(bytes.toStdString());
        if (!object.is_object())
            throw AnnotationBundleParseError(u"(document)"_s);
        bundle = ArticleAnnotationsBundle::fromJson(object);
    } catch (...) {
        decide(run, articleId, u"skip_parse_error"_s, LogError::current().message, Json::object(), true);
        co_return std::nullopt;
    }
    // Records are stored under the article id inside the bundle, not under the file name. Without
    // this check a file "a.json" that names article b would write into b.
    if (!bundle || bundle->articleId != articleId) {
        decide(run, articleId, u"skip_invalid_payload"_s, u"articleId_mismatch"_s, Json::object(), true);
        co_return std::nullopt;
    }
    co_return bundle;
}

QCoro::Task<std::optional<QString>> AnnotationSyncEngine::uploadBundle(ArticleAnnotationsBundle bundle)
{
    const QString path = kRemoteDir + u'/' + bundle.articleId + u".json"_s;
    const QByteArray bytes = bundle.encoded();
    QCoro::Task<std::optional<QString>> upload = cloudOp<std::optional<QString>>(
        [path, bytes](CloudBackend& backend) { return backend.uploadBytes(bytes, path); });
    // May be none if the storage returns no ETag; the next run then downloads the file and
    // compares contents.
    std::optional<QString> etag = co_await std::move(upload);
    co_return etag;
}

// Rethrows the stored exception to sort it by type. Rate limits and an unavailable storage are
// logged as warnings with their own message, and only the latter sets storageUnavailable. The
// result carries no counts, even if some articles were finished before the failure.
SyncResult AnnotationSyncEngine::failedResult(const QString& trigger, qint64 startedMs,
                                              const std::exception_ptr& error) const
{
    const qint64 costMs = clock_.nowMs() - startedMs;
    try {
        std::rethrow_exception(error);
    } catch (const CloudRateLimitedException& limited) {
        UnifiedLog::warn(kAnnotationLogTag, limited.message());
        return {.trigger = trigger, .costMs = costMs, .error = limited.message()};
    } catch (const StorageUnavailableError& unavailable) {
        UnifiedLog::warn(kAnnotationLogTag, unavailable.message());
        return {
            .trigger = trigger, .costMs = costMs, .error = unavailable.message(), .storageUnavailable = true};
    } catch (...) {
        logCaught(kAnnotationLogTag, u"批注同步失败"_s);
    }
    return {.trigger = trigger, .costMs = costMs, .error = syncFailureMessage(error)};
}

void AnnotationSyncEngine::decide(const SyncRunContext& run, const QString& id, const QString& action,
                                  const QString& reason, const Json& extra, bool isWarn) const
{
    run.logDecision(kStage, kEntity, id, action, reason, extra, isWarn);
}

// This wait is not bound to the engine as the others are, so the engine has to stay alive until it
// ends.
QCoro::Task<> AnnotationSyncEngine::dispose()
{
    QCoro::Task<> disposing = backend_->dispose();
    co_await std::move(disposing);
}
