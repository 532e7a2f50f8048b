/*
 * Runs one record folder's sync from start to outcome, leaving the record steps to the subclass
 * through syncRecords and clearLocalSyncState. A call to sync takes the busy flag, initialises the
 * transport once, compares the stored storage fingerprint, runs the record steps and turns the
 * outcome, or the exception, into a SyncResult. Calls made meanwhile collapse into one flag that
 * endRun turns into a delayed follow-up run. The record steps reach the storage through
 * pacedRequest, which goes through the shared throttle and ends with OwnerGone once the engine is
 * destroyed.
 */
#include "account/src/cloud/engine/cloud_sync_engine_base.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/engine/backend_fingerprint.h"
#include "account/src/cloud/transport/storage_failure_cause.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

QString syncFailureMessage(const std::exception_ptr& error)
{
    // Asked before the exception's type is looked at, so a recognised storage cause wins even over
    // a UserFacingError's own message.
    if (const std::optional<QString> cause = storageFailureCause(error))
        return *cause;
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& failure) {
        // An empty message falls out of the try block to the generic text at the end, so the
        // result still has something to show.
        if (!failure.message().isEmpty())
            return failure.message();
    } catch (const HttpFailure& failure) {
        // A missing response or a status of 0 counts as no answer from the server and gets the
        // connection text; a 503 is shown with its number.
        if (failure.response() && failure.response()->status > 0)
            return u"云端请求失败（HTTP %1），请稍后重试"_s.arg(failure.response()->status);
        return u"连接云端失败，请检查网络后重试"_s;
    } catch (...) {
    }
    return u"同步失败，请稍后重试"_s;
}

namespace {

// Gives local time without a zone suffix, such as 2024-03-05T14:07:09.042, so the text alone does
// not fix an instant.
QString localTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

} // namespace

// The transport is built from credential_, because setup.credential has already been moved from.
// This relies on credential_ being declared before backend_ in the class, as members are
// initialised in declaration order.
CloudSyncEngineBase::CloudSyncEngineBase(CloudSyncEngineSetup setup)
    : credential_(std::move(setup.credential))
    , remoteDir_(std::move(setup.remoteDir))
    , workDir_(std::move(setup.workDir))
    , deviceId_(std::move(setup.deviceId))
    , throttle_(setup.throttle)
    , preferences_(setup.preferences)
    , clock_(setup.clock)
    , onDecision_(std::move(setup.onDecision))
    , prefsPrefix_(std::move(setup.prefsPrefix))
    , backend_(createCloudBackend(setup.makers, credential_))
{}

CloudSyncEngineBase::~CloudSyncEngineBase() = default;

QString CloudSyncEngineBase::backendFingerprint() const
{
    // An absent bucket or sandbox root leaves an empty segment, so the positions stay fixed: type,
    // host and account a, b, c with work folder /w give "a|b|c|||/w".
    return QStringList{credential_.type(),
                       credential_.host(),
                       credential_.account(),
                       credential_["bucket"].value_or(QString()),
                       credential_["sandboxRoot"].value_or(QString()),
                       workDir_}
        .join(u'|');
}

QCoro::Task<SyncResult> CloudSyncEngineBase::sync(QString trigger)
{
    // Nothing is awaited between this test and setting busy_, so calls on the engine's thread
    // cannot both get past it. Five calls during one run still lead to a single follow-up.
    if (busy_) {
        rerun_ = true;
        co_return SyncResult::busy();
    }
    busy_ = true;
    const qint64 startedMs = clock_.nowMs();
    SyncResult result;
    std::exception_ptr failure;
    try {
        QCoro::Task<SyncResult> running = runSteps(trigger, startedMs);
        result = co_await std::move(running);
    } catch (const OwnerGone&) {
        // The engine no longer exists here, so endRun and every member are out of reach; the
        // exception has to leave before the code below runs.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        result = failedResult(trigger, startedMs, failure);
    // Reached after success and failure alike; without it busy_ would stay set and later calls
    // would only get the busy answer.
    endRun();
    co_return result;
}

QCoro::Task<SyncResult> CloudSyncEngineBase::runSteps(QString trigger, qint64 startedMs)
{
    // The order matters: the transport must be ready first, and a change of storage must reset the
    // local sync state before syncRecords reads it.
    co_await ensureInit();
    co_await checkBackendFingerprint();
    const RecordRun run = co_await syncRecords();
    // Leaves without completedResult, so an aborted run neither moves the last sync time nor logs
    // the run's event.
    if (run.guardedSyncedRecords) {
        warn(u"云端目录为空但本地有 %1 条已同步数据，中止以防误删"_s.arg(*run.guardedSyncedRecords));
        co_return SyncResult{
            .trigger = trigger, .costMs = clock_.nowMs() - startedMs, .error = kEmptyFolderMessage};
    }
    co_return completedResult(trigger, startedMs, run);
}

QCoro::Task<> CloudSyncEngineBase::ensureInit()
{
    if (initDone_)
        co_return;
    QCoro::Task<> initialising = backend_->init(credential_, workDir_);
    co_await boundTo(this, std::move(initialising));
    // Set only after init succeeded; if init throws, the next run tries it again.
    initDone_ = true;
}

QCoro::Task<> CloudSyncEngineBase::checkBackendFingerprint()
{
    const QString current = backendFingerprint();
    const std::optional<QString> stored = preferences_.getString(backendFingerprintKey());
    if (stored == current)
        co_return;
    // With no stored fingerprint, as on a first run, nothing is cleared and the current one is
    // just saved. Clearing comes before saving: if it throws, the old fingerprint remains and the
    // next run clears again.
    if (stored && !isSameStorage(*stored, current)) {
        QCoro::Task<> clearing = clearLocalSyncState();
        co_await boundTo(this, std::move(clearing));
        // Labels only: the fingerprints hold the account name and the bucket.
        UnifiedLog::behavior(
            u"sync_backend_changed"_s,
            {.input = nlohmann::ordered_json{{"from", storageLabelOfFingerprint(*stored).toStdString()},
                                             {"to", storageLabelOfFingerprint(current).toStdString()}}});
    }
    // Also rewrites a fingerprint of the earlier form, which may hold a password.
    preferences_.setString(backendFingerprintKey(), current);
}

SyncResult CloudSyncEngineBase::completedResult(const QString& trigger, qint64 startedMs,
                                                const RecordRun& run)
{
    const qint64 costMs = clock_.nowMs() - startedMs;
    UnifiedLog::behavior(u"sync"_s, {.input = nlohmann::ordered_json{{"trigger", trigger.toStdString()},
                                                                     {"remoteDir", remoteDir_.toStdString()},
                                                                     {"workDir", workDir_.toStdString()},
                                                                     {"deviceId", deviceId_.toStdString()},
                                                                     {"remote", run.remoteFiles},
                                                                     {"local", run.localRecords}},
                                     .output = nlohmann::ordered_json{{"pulled", run.pulled},
                                                                      {"pushed", run.pushed},
                                                                      {"skipped", run.skipped},
                                                                      {"removed", 0},
                                                                      {"ms", costMs}},
                                     .ms = costMs});
    // Written even when some records failed, since the run itself reached its end.
    preferences_.setString(lastSyncAtKey(), localTimeText(clock_.now()));
    SyncResult result{.trigger = trigger,
                      .pulled = run.pulled,
                      .pushed = run.pushed,
                      .skipped = run.skipped,
                      .costMs = costMs,
                      .error = std::nullopt};
    // Records that did not move must not read as a clean run.
    if (run.failedRecords > 0)
        result.error = u"%1 条记录同步失败"_s.arg(run.failedRecords);
    return result;
}

SyncResult CloudSyncEngineBase::failedResult(const QString& trigger, qint64 startedMs,
                                             const std::exception_ptr& error) const
{
    const qint64 costMs = clock_.nowMs() - startedMs;
    try {
        // Rethrown so that the handlers can choose by type. The first two log and show the
        // exception's own message, while the rest log the technical error and show the text from
        // syncFailureMessage.
        std::rethrow_exception(error);
    } catch (const CloudRateLimitedException& limited) {
        warn(limited.message());
        return {.trigger = trigger, .costMs = costMs, .error = limited.message()};
    } catch (const StorageUnavailableError& unavailable) {
        warn(unavailable.message());
        return {
            .trigger = trigger, .costMs = costMs, .error = unavailable.message(), .storageUnavailable = true};
    } catch (...) {
        logCaught(kLogTag, u"同步失败"_s);
    }
    return {.trigger = trigger, .costMs = costMs, .error = syncFailureMessage(error)};
}

void CloudSyncEngineBase::endRun()
{
    // Cleared before the delay starts, so a call within those 300 ms runs at once. If that run is
    // still going when the timer fires, the follow-up gets the busy answer and requests another
    // one.
    busy_ = false;
    if (!rerun_)
        return;
    rerun_ = false;
    rerunTimer_.reset();
    // Started from a posted call, so the run never replaces the timer while it is firing.
    rerunTimer_ = clock_.startTimer(kRerunDelay, [this] {
        // Passing the engine as context drops the posted call if the engine is destroyed first.
        QTimer::singleShot(std::chrono::milliseconds(0), this,
                           [this] { startDetached(runAgain(), kLogTag); });
    });
}

QCoro::Task<> CloudSyncEngineBase::runAgain()
{
    QCoro::Task<SyncResult> running = sync(kRerunTrigger);
    co_await std::move(running);
}

QCoro::Task<> CloudSyncEngineBase::dispose()
{
    // Done before the wait below, during which the timer could otherwise fire and start a run on a
    // transport being disposed.
    rerunTimer_.reset();
    QCoro::Task<> disposing = backend_->dispose();
    co_await std::move(disposing);
}

QString CloudSyncEngineBase::recordPath(const QString& id) const
{
    // Folder "articles" and id "42" give "articles/42.json"; remoteRecordIndex strips the same
    // suffix to get the id back.
    return remoteDir_ + u'/' + id + u".json"_s;
}

template <typename T>
QCoro::Task<T> CloudSyncEngineBase::pacedRequest(std::function<QCoro::Task<T>(CloudBackend&)> request)
{
    // The pace may end after the engine (and its transport) is gone.
    const QPointer<CloudSyncEngineBase> self(this);
    // The request is captured by value because the throttle may call it later, and the transport
    // is looked up only at that moment.
    QCoro::Task<T> paced = throttle_.paced<T>([self, request] {
        if (!self)
            throw OwnerGone();
        return request(*self->backend_);
    });
    // The second guard: it covers an engine destroyed while the request is waiting or under way,
    // so the caller does not resume on a dead object.
    T value = co_await boundTo(this, std::move(paced));
    co_return value;
}

QCoro::Task<QList<CloudFile>> CloudSyncEngineBase::listRemote()
{
    // A copy, so the request does not read the engine's members when it finally runs.
    const QString dir = remoteDir_;
    return pacedRequest<QList<CloudFile>>([dir](CloudBackend& backend) { return backend.listFiles(dir); });
}

QCoro::Task<QByteArray> CloudSyncEngineBase::downloadRecord(QString id)
{
    const QString path = recordPath(id);
    return pacedRequest<QByteArray>([path](CloudBackend& backend) { return backend.downloadBytes(path); });
}

QCoro::Task<std::optional<QString>> CloudSyncEngineBase::uploadRecord(QString id, QByteArray bytes)
{
    const QString path = recordPath(id);
    return pacedRequest<std::optional<QString>>(
        [path, bytes](CloudBackend& backend) { return backend.uploadBytes(bytes, path); });
}

QCoro::Task<std::optional<CloudFile>> CloudSyncEngineBase::recordFileInfo(QString id)
{
    const QString path = recordPath(id);
    return pacedRequest<std::optional<CloudFile>>(
        [path](CloudBackend& backend) { return backend.fileInfo(path); });
}

void CloudSyncEngineBase::decide(const QString& id, const QString& action, const QString& reason) const
{
    UnifiedLog::debug(u"Sync/"_s + remoteDir_,
                      u"decision id=%1 action=%2 reason=%3 device=%4"_s.arg(id, action, reason, deviceId_));
    // The callback may be empty; the decision is logged either way.
    if (onDecision_)
        onDecision_(id, action, reason);
}

void CloudSyncEngineBase::skipFailedRecord(const QString& id, const QString& logPrefix,
                                           const QString& action) const
{
    logCaught(kLogTag, logPrefix + id + u": "_s, {.level = LogLevel::Warn});
    // Like the logging above, this reads the exception being handled, and the reason passed on is
    // its type, not its message.
    decide(id, action, LogError::current().type);
}

void CloudSyncEngineBase::warn(const QString& message) const
{
    UnifiedLog::warn(kLogTag, message);
}
