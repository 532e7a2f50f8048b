/*
 * Ties the cloud credential to a set of sync objects and runs that set one pass at a time. An
 * applied credential builds a new set and schedules a run; syncNow then takes articles,
 * collections, annotations, link merging and content files in turn, and reports through the UI
 * state, the run log and the session table. A request made while busy_ is set becomes pending_,
 * which finishRun turns into a delayed follow-up. A set replaced during its own run is parked
 * until that run ends. The database must be bound before a credential is applied.
 */
#include "app/features/sync/content_lifecycle.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/cloud_test_presets.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/user_facing_error.h"
#include "account/tovani_account.h"
#include "app/core/database/app_database.h"
#include "app/features/settings/app_settings.h"
#include "app/features/sync/article_link_merge.h"
#include "app/features/sync/content_sync_machinery.h"

#include <QGuiApplication>
#include <QTimer>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kPlatformTag = u"linux"_s;

// The result can be dropped, as the run has already put its outcome into the UI state.
QCoro::Task<> runAutoSync(ContentLifecycle& lifecycle)
{
    QCoro::Task<std::optional<SyncResult>> running = lifecycle.syncNow(ContentLifecycle::kAutoTrigger);
    co_await std::move(running);
}

struct LocalRowCounts {
    qint64 articles = 0;
    qint64 collections = 0;
    qint64 annotations = 0;
};

// Reads the three counts in one statement, so they describe the same moment. A SELECT of scalar
// subqueries yields exactly one row even over empty tables, which is why front() can be used.
// Without a database the counts are zero.
QCoro::Task<LocalRowCounts> countLocalRows(AppDatabase* database)
{
    if (database == nullptr)
        co_return LocalRowCounts{};
    QCoro::Task<LocalRowCounts> counting = database->run([](DbSession& session) {
        const std::vector<SqlRow> rows =
            session.query(u"SELECT (SELECT COUNT(*) FROM articles) AS articles, "
                          "(SELECT COUNT(*) FROM collections) AS collections, "
                          "(SELECT COUNT(*) FROM article_annotation_sync_states) AS annotations"_s);
        const SqlRow& row = rows.front();
        return LocalRowCounts{row.integer(u"articles"), row.integer(u"collections"),
                              row.integer(u"annotations")};
    });
    co_return co_await std::move(counting);
}

// What a run that threw shows: a user-facing message as it stands, else a fixed text.
QString thrownRunMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& failure) {
        // An empty message falls through to the fixed text, so the user is not shown a blank
        // error.
        if (!failure.message().isEmpty())
            return failure.message();
    } catch (...) {
    }
    return u"同步失败，请稍后重试"_s;
}

SyncRunContext::StageCounts stageCounts(const SyncResult& result)
{
    return {.pulled = result.pulled,
            .pushed = result.pushed,
            .skipped = result.skipped,
            .costMs = result.costMs,
            .error = result.error,
            .removed = result.removed};
}

} // namespace

// Joins the platform name to the last four characters of the id, hyphens removed first:
// "ab12-cd34" becomes "linux-cd34", and the short "a-b" becomes "linux-ab". An id that is empty or
// made of hyphens alone gives "linux".
QString contentDeviceTag(const QString& deviceId)
{
    QString id = deviceId;
    id.remove(u'-');
    if (id.size() > 3)
        id = id.right(4);
    return id.isEmpty() ? kPlatformTag : kPlatformTag + u'-' + id;
}

ContentLifecycle::ContentLifecycle(Services services)
    : services_(std::move(services))
{
    // Refused here rather than at first use, because ensureDeviceTag catches what the call throws
    // and would settle for the bare platform name.
    if (!services_.deviceIds)
        throw std::invalid_argument("the content lifecycle needs the installation's device id");
}

// One set can be met twice here, since during an ordinary run running_ and machinery_ point to the
// same object, so abandon must tolerate a repeated call.
ContentLifecycle::~ContentLifecycle()
{
    // The library's database goes after this: a run in flight must not go on into it.
    for (const std::shared_ptr<ContentSyncMachinery>& machinery : retired_)
        machinery->abandon();
    if (running_)
        running_->abandon();
    if (machinery_)
        machinery_->abandon();
}

// Call this before onAppStart, which writes both values into the start record.
void ContentLifecycle::setVersion(QString versionName, int versionCode)
{
    versionName_ = std::move(versionName);
    versionCode_ = versionCode;
}

void ContentLifecycle::bindDatabase(AppDatabase& database)
{
    if (database_ == &database)
        return;
    // Set before the restore starts, because onCloudCredentialApplied turns a credential away
    // while this pointer is null. The database is not owned and must outlive its use here.
    database_ = &database;
    // Before the account library runs both steps do nothing; onAppStart clears then.
    if (TovaniAccount::isLaunched())
        startDetached(rebindCredential(), kLogTag);
}

// The makers are read when a credential is applied, so a set that already exists keeps the stages
// it was built with.
void ContentLifecycle::setStageMakers(ContentSyncStageMakers makers)
{
    stageMakers_ = std::move(makers);
}

QCoro::Task<> ContentLifecycle::rebindCredential()
{
    QCoro::Task<> restoring = TovaniAccount::restoreCachedCredential();
    co_await boundTo(this, std::move(restoring));
    QCoro::Task<> clearing = clearLegacySharedTestCredential();
    co_await std::move(clearing);
}

QCoro::Task<> ContentLifecycle::onAppStart()
{
    // Guards against a second start connecting the signal again, which would make one state change
    // arrive twice.
    if (!watchingApplication_) {
        watchingApplication_ = true;
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Gives the handler a previous state to compare with when the first change arrives.
            applicationState_ = QGuiApplication::applicationState();
            connect(application, &QGuiApplication::applicationStateChanged, this,
                    &ContentLifecycle::onApplicationStateChanged);
        }
    }
    const QString device = co_await ensureDeviceTag();
    nlohmann::ordered_json input{{"version", versionName_.toStdString()},
                                 {"versionCode", versionCode_},
                                 {"device", device.toStdString()}};
    UnifiedLog::behavior(u"app_start"_s, {.input = std::move(input)});
    // Before the stored credential is restored, so no engine is ever built for the old preset.
    QCoro::Task<> clearing = clearLegacySharedTestCredential();
    co_await std::move(clearing);
}

// Compares the stored credential's fingerprint with the shared test preset and clears it on a
// match; a different credential is left alone. The stored copy goes first, then the sync set built
// from it. A failure is logged and does not stop the caller's startup.
QCoro::Task<> ContentLifecycle::clearLegacySharedTestCredential()
{
    try {
        QCoro::Task<std::optional<CloudCredential>> reading = TovaniAccount::currentCredential();
        const std::optional<CloudCredential> stored = co_await boundTo(this, std::move(reading));
        if (!stored || stored->fingerprint() != CloudTestPresets::qiniuS3().fingerprint())
            co_return;
        QCoro::Task<> clearing = TovaniAccount::clearCloudCredential();
        co_await boundTo(this, std::move(clearing));
        QCoro::Task<> cleared = onCloudCredentialCleared();
        co_await std::move(cleared);
        UnifiedLog::behavior(u"cloud_credential_test_preset_cleared"_s);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kLogTag, u"clear legacy test credential failed: "_s, {.level = LogLevel::Warn});
    }
}

// Builds a complete new set before swapping it in, so a run started in between still finds the old
// one. An incomplete credential changes nothing: the current set stays in place.
void ContentLifecycle::onCloudCredentialApplied(CloudCredential credential)
{
    if (!credential.isComplete())
        return;
    if (database_ == nullptr) {
        UnifiedLog::warn(kLogTag, u"credential applied before the database was bound"_s);
        return;
    }
    const bool tagKnown = !deviceTag_.isEmpty();
    // The coroutine runs at once up to its first suspension, so an id that is ready without
    // waiting is already in deviceTag() below; otherwise this set is built with the platform name
    // alone. The pointer is passed as a parameter because a capture would die with the temporary
    // lambda while the coroutine goes on.
    if (!tagKnown)
        startDetached(
            [](ContentLifecycle* self) -> QCoro::Task<> {
                QCoro::Task<QString> working = self->ensureDeviceTag();
                co_await std::move(working);
            }(this),
            kLogTag);
    // The callbacks are stored in objects that can outlive this one, for example during detached
    // disposal, so they test a guarded pointer instead of using this.
    const QPointer<ContentLifecycle> self(this);
    ContentSyncMachinery::Setup setup{.credential = credential,
                                      .database = *database_,
                                      .preferences = services_.preferences,
                                      .clock = services_.clock,
                                      .makers = services_.makers,
                                      .deviceId = deviceTag(),
                                      .throttleIntervalMs = services_.throttleIntervalMs,
                                      .onDecision = [self](const QString& stage, const QString& entity,
                                                           const QString& id, const QString& action,
                                                           const QString& reason) {
                                          if (self)
                                              self->forwardDecision(stage, entity, id, action, reason);
                                      }};
    auto machinery = std::make_shared<ContentSyncMachinery>(setup);
    // Needs the finished set, as the stage shares its throttle and working folder. Without a maker
    // the pointer stays unset and runStages passes the stage over.
    if (stageMakers_.annotations)
        machinery->annotations =
            stageMakers_.annotations(credential, *database_, machinery->throttle, machinery->workDir);
    if (stageMakers_.contentFiles)
        machinery->contentFiles = stageMakers_.contentFiles(*database_, [self] {
            if (self)
                self->requestFollowUp();
        });
    // The new set takes its place before the old one is retired, and scheduleAutoSync comes after
    // both because it does nothing while machinery_ is null.
    retire(std::exchange(machinery_, machinery));
    scheduleAutoSync();
    if (machinery->contentFiles) {
        // The shared pointer parameter keeps the set alive until binding ends, even if another
        // credential replaces it meanwhile.
        startDetached(
            [](std::shared_ptr<ContentSyncMachinery> held, CloudCredential given) -> QCoro::Task<> {
                try {
                    QCoro::Task<> binding = held->contentFiles->bindCredential(std::move(given));
                    co_await std::move(binding);
                } catch (...) {
                    logCaught(kLogTag, u"content file sync init failed: "_s, {.level = LogLevel::Warn});
                }
            }(machinery, credential),
            kLogTag);
    }
}

QCoro::Task<> ContentLifecycle::onCloudCredentialCleared()
{
    // Dropped first, so that no automatic run is left waiting for a credential that is gone. A run
    // already in progress keeps its own set through running_.
    autoSyncTimer_.reset();
    retire(std::exchange(machinery_, nullptr));
    syncState_.set(SyncUiState::idle());
    co_return;
}

// Disposes of a replaced set now, or parks it for finishRun when the current run still works on
// it. Null is accepted, as the first credential has no predecessor to retire.
void ContentLifecycle::retire(std::shared_ptr<ContentSyncMachinery> machinery)
{
    if (!machinery)
        return;
    // The run in progress finishes on the objects it holds; they go after it.
    if (busy_ && machinery == running_) {
        retired_.push_back(std::move(machinery));
        return;
    }
    startDetached(disposeContentSyncMachinery(std::move(machinery)), kLogTag);
}

void ContentLifecycle::requestFollowUp()
{
    // Asked for by the run's own stage: the run's follow-up carries it.
    if (busy_)
        pending_ = true;
    else
        scheduleAutoSync();
}

void ContentLifecycle::scheduleAutoSync()
{
    if (!machinery_)
        return;
    // A preference that was never stored counts as switched on.
    if (!services_.preferences.getBool(AppSettings::kAutoSyncKey).value_or(true))
        return;
    // A fired timer stays in place until the next call: it is not freed inside its own callback.
    autoSyncTimer_ = services_.clock.startTimer(kAutoSyncDelay, [this] {
        // Tested again because the credential can be cleared during the wait.
        if (machinery_)
            startDetached(runAutoSync(*this), kLogTag);
    });
}

// Decisions arriving outside a run are dropped, as there is no run log to hold them. An action
// ending in "_error", such as "push_error", is passed on with the error flag set.
void ContentLifecycle::forwardDecision(const QString& stage, const QString& entity, const QString& id,
                                       const QString& action, const QString& reason) const
{
    if (currentRun_)
        currentRun_->logDecision(stage, entity, id, action, reason, Json::object(),
                                 action.endsWith(u"_error"_s));
}

// Returns nullopt without a credential, a busy result while another run is going, and otherwise
// the result of the run, a thrown failure included.
QCoro::Task<std::optional<SyncResult>> ContentLifecycle::syncNow(QString trigger)
{
    if (!machinery_)
        co_return std::nullopt;
    // Consumed before the busy check, so that a follow-up turned away here cannot lend its mark to
    // a later request by the user.
    const bool followUp = std::exchange(followUpStarting_, false);
    if (busy_) {
        pending_ = true;
        co_return SyncResult::busy();
    }
    // A run asked for by the user or a change starts the count of idle follow-ups again.
    if (!followUp)
        idleFollowUps_ = 0;
    busy_ = true;
    rowsWritten_ = false;
    runMovedNew_ = false;
    storageUnavailable_ = false;
    // Holds the set for the length of the run; retire compares against it to tell whether a
    // replaced set is still in use.
    running_ = machinery_;
    syncState_.set(SyncUiState::syncing());
    const QDateTime startedAt = services_.clock.now();
    std::optional<SyncResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<SyncResult> running = runStages(running_, trigger, startedAt);
        result = co_await boundTo(this, std::move(running));
    } catch (const OwnerGone&) {
        // Leaves without finishRun, because the members it would reset are gone with the object.
        throw;
    } catch (...) {
        failure = std::current_exception();
        logCaught(kLogTag, u"sync run failed"_s);
    }
    // Needed after success and failure alike: with busy_ left true, later calls would be answered
    // as busy and no run would start again.
    finishRun();
    if (failure) {
        // The stages before the one that threw have committed their rows.
        announceWrittenRows();
        result = SyncResult{.trigger = trigger,
                            .costMs = services_.clock.nowMs() - startedAt.toMSecsSinceEpoch(),
                            .error = thrownRunMessage(failure)};
        syncState_.set(SyncUiState::failed(*result));
    }
    co_return result;
}

// An error returned by a stage does not stop the ones after it; storageUnavailable does, and it
// skips the remaining storage stages. Something thrown ends the run and is handled in syncNow.
QCoro::Task<SyncResult> ContentLifecycle::runStages(std::shared_ptr<ContentSyncMachinery> machinery,
                                                    QString trigger, QDateTime startedAt)
{
    const qint64 startMs = services_.clock.nowMs();
    const QString backend = SyncDiagnostics::safeBackendLabel(machinery->credential);
    QCoro::Task<QString> tagging = ensureDeviceTag();
    const QString device = co_await boundTo(this, std::move(tagging));
    // Set before the first stage, since forwardDecision and the later stages log through it.
    currentRun_ = SyncDiagnostics::startRun(backend, device, trigger);
    QCoro::Task<LocalRowCounts> counting = countLocalRows(database_);
    const LocalRowCounts counts = co_await boundTo(this, std::move(counting));
    currentRun_->logRunStart(counts.articles, counts.collections, counts.annotations);

    QCoro::Task<SyncResult> articlesRun = machinery->articles->sync(trigger);
    const SyncResult articles = co_await boundTo(this, std::move(articlesRun));
    // Kept in a member and updated after each stage, so that syncNow can still announce these rows
    // if a later stage throws.
    rowsWritten_ = rowsWritten_ || articles.pulled > 0;
    currentRun_->logStageDone(u"articles"_s, stageCounts(articles));

    storageUnavailable_ = articles.storageUnavailable;

    SyncResult collections = SyncResult::empty();
    if (!storageUnavailable_) {
        QCoro::Task<SyncResult> collectionsRun = machinery->collections->sync(trigger);
        collections = co_await boundTo(this, std::move(collectionsRun));
        rowsWritten_ = rowsWritten_ || collections.pulled > 0;
        currentRun_->logStageDone(u"collections"_s, stageCounts(collections));
        storageUnavailable_ = collections.storageUnavailable;
    }

    SyncResult annotations = SyncResult::empty();
    if (machinery->annotations && !storageUnavailable_) {
        QCoro::Task<SyncResult> annotationsRun = machinery->annotations->sync(trigger, *currentRun_);
        annotations = co_await boundTo(this, std::move(annotationsRun));
        rowsWritten_ = rowsWritten_ || annotations.pulled > 0;
        SyncRunContext::StageCounts reported = stageCounts(annotations);
        reported.merged = machinery->annotations->lastMergedCount();
        currentRun_->logStageDone(u"annotations"_s, reported);
        storageUnavailable_ = annotations.storageUnavailable;
    }

    // The same link saved on two devices meets here once both records are in; after the
    // annotations stage, so that the other article's annotations are here to be carried over.
    if (database_ != nullptr && articles.pulled + annotations.pulled > 0) {
        QCoro::Task<QList<ArticleLinkMerge>> merging = mergeArticlesOfOneLink(*database_, services_.clock);
        for (const ArticleLinkMerge& merge : co_await boundTo(this, std::move(merging))) {
            currentRun_->logDecision(u"articles"_s, u"article"_s, merge.mergedId, u"merge_same_url"_s,
                                     u"kept_"_s + merge.keptId);
            // The folded article's tombstone and the changed records go with the next run.
            pending_ = true;
            rowsWritten_ = true;
        }
    }

    ContentFileSyncOutcome files;
    if (machinery->contentFiles && !storageUnavailable_) {
        QCoro::Task<ContentFileSyncOutcome> filesRun = machinery->contentFiles->runSerialized(*currentRun_);
        files = co_await boundTo(this, std::move(filesRun));
        // The records of the texts sent go with the next run; texts only sent again changed none.
        if (files.pushed > files.resent)
            pending_ = true;
        rowsWritten_ = rowsWritten_ || files.pulled > 0;
    }
    // Before the state turns, so that a screen following the state finds the rows; also when a
    // stage failed, as the others' rows are in.
    announceWrittenRows();

    SyncResult result{.trigger = trigger,
                      .pulled = articles.pulled + collections.pulled + annotations.pulled + files.pulled,
                      .pushed = articles.pushed + collections.pushed + annotations.pushed + files.pushed,
                      .skipped = articles.skipped + collections.skipped + annotations.skipped,
                      .removed = articles.removed + collections.removed + annotations.removed,
                      .costMs = services_.clock.nowMs() - startMs,
                      .error = std::nullopt,
                      .storageUnavailable = storageUnavailable_};
    // Files sent again are taken off because they bring nothing new. With 0 pulled, 2 pushed and 2
    // resent the sum is 0, so the run counts as idle and repeated resends cannot keep follow-ups
    // going.
    runMovedNew_ = result.pulled + result.pushed - files.resent > 0;
    // The earliest failing stage supplies the error shown; a later stage's error stays in its own
    // stage log entry. Failed files are appended below, so "A" and "B" become "A；B".
    if (articles.error)
        result.error = articles.error;
    else if (collections.error)
        result.error = collections.error;
    else if (annotations.error)
        result.error = annotations.error;
    if (files.failed >= 1) {
        // Which files are still missing and why, beside an earlier stage's error too.
        const QString missing = files.error.value_or(QString::number(files.failed) + u" 篇正文同步失败"_s);
        result.error = result.error ? *result.error + u"；"_s + missing : missing;
    }
    const bool ok = !result.error.has_value();
    currentRun_->logRunEnd({.ok = ok,
                            .pulled = result.pulled,
                            .pushed = result.pushed,
                            .skipped = result.skipped,
                            .removed = result.removed,
                            .costMs = result.costMs,
                            .error = result.error});
    if (database_ != nullptr) {
        // A run that went well keeps there what the user should know of it.
        const std::optional<QString> note =
            ok && !files.notices.isEmpty() ? std::optional(files.notices.join(u'；')) : result.error;
        // The error field can hold notices of a run that succeeded, so readers must judge the
        // outcome by success and not by whether this text is present.
        QCoro::Task<> recording =
            database_->syncSessionsDao().record({.trigger = trigger,
                                                 .backend = backend,
                                                 .success = ok,
                                                 .pulled = result.pulled,
                                                 .pushed = result.pushed,
                                                 .skipped = result.skipped,
                                                 .durationMs = result.costMs,
                                                 .startedAt = toMicrosecondTime(startedAt),
                                                 .error = note});
        co_await boundTo(this, std::move(recording));
    }
    // A run without transfers goes back to idle even if it removed something. Resent files do
    // count here, unlike in runMovedNew_.
    if (!ok)
        syncState_.set(SyncUiState::failed(result));
    else if (result.pulled + result.pushed == 0)
        syncState_.set(SyncUiState::idle());
    else
        syncState_.set(SyncUiState::ok(result));
    co_return result;
}

// Ends the run's hold on its set before disposing of the parked ones, and schedules the follow-up
// last, from the flags the run left behind.
void ContentLifecycle::finishRun()
{
    currentRun_.reset();
    busy_ = false;
    running_.reset();
    for (std::shared_ptr<ContentSyncMachinery>& old : retired_)
        startDetached(disposeContentSyncMachinery(std::move(old)), kLogTag);
    retired_.clear();
    scheduleFollowUp();
}

void ContentLifecycle::scheduleFollowUp()
{
    // The request is used up even when there is no set to run, so it does not resurface under a
    // later credential.
    if (!std::exchange(pending_, false) || !machinery_)
        return;
    if (storageUnavailable_) {
        // Asking again at once would meet the same page or the same pause.
        UnifiedLog::info(kLogTag, u"no follow-up run: the storage did not answer as itself"_s);
        return;
    }
    // Idle runs lengthen the wait and finally stop the chain. If the limit were 3, idle runs in a
    // row would wait 2, 4 and 8 times kRerunDelay, and the fourth would schedule nothing. A run
    // that moved something new returns to the plain delay.
    if (runMovedNew_) {
        idleFollowUps_ = 0;
    } else if (++idleFollowUps_ > kMaxIdleFollowUps) {
        UnifiedLog::info(kLogTag,
                         u"follow-up runs stopped: %1 in a row moved nothing new"_s.arg(kMaxIdleFollowUps));
        idleFollowUps_ = 0;
        return;
    }
    const std::chrono::milliseconds delay = kRerunDelay * (1 << idleFollowUps_);
    // Posted, so a timer is never replaced inside its own callback.
    QTimer::singleShot(std::chrono::milliseconds(0), this, [this, delay] {
        autoSyncTimer_ = services_.clock.startTimer(delay, [this] {
            if (!machinery_)
                return;
            // Set directly before the start, so that syncNow reads it in the same call and leaves
            // the idle count alone.
            followUpStarting_ = true;
            startDetached(runAutoSync(*this), kLogTag);
        });
    });
}

// Clearing the flag as it is read makes a second call harmless: after a throw, syncNow announces
// just what runStages had not announced yet.
void ContentLifecycle::announceWrittenRows()
{
    if (!std::exchange(rowsWritten_, false) || !services_.announceChange)
        return;
    services_.announceChange({.pulledBySync = true});
}

// Gives a usable tag at once, without waiting; until ensureDeviceTag has finished that is the
// platform name.
QString ContentLifecycle::deviceTag() const
{
    return deviceTag_.isEmpty() ? kPlatformTag : deviceTag_;
}

QCoro::Task<QString> ContentLifecycle::ensureDeviceTag()
{
    if (deviceTag_.isEmpty()) {
        QString tag = kPlatformTag;
        try {
            const QString deviceId = co_await services_.deviceIds();
            tag = contentDeviceTag(deviceId);
        } catch (...) {
            // Without a device id the platform name alone tags the device.
            logCaught(kLogTag, u"device id unavailable: "_s, {.level = LogLevel::Warn});
        }
        // A failed lookup is remembered too: the platform name is not empty, so later calls return
        // it without asking for the id again.
        deviceTag_ = tag;
    }
    co_return QString(deviceTag_);
}

// Compares with the state just before this one: Hidden to Active schedules a run, Inactive to
// Active does not.
void ContentLifecycle::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Back from the background; a desktop window only loses focus, which the window's own focus
    // rule handles.
    const bool resumed = state == Qt::ApplicationActive && (applicationState_ == Qt::ApplicationHidden ||
                                                            applicationState_ == Qt::ApplicationSuspended);
    // Stored after the comparison, which needs the former value.
    applicationState_ = state;
    if (resumed && hasArticleSyncEngine())
        scheduleAutoSync();
}
