/*
 * Uploads a snapshot of the library to the user's cloud storage, on request or some time after a
 * change, with one push in flight for each object. schedulePush leads through pushAutomatically to
 * pushSnapshot, which joins a running push or starts pushAndRelease around doPush. inFlight_ and
 * followUpPending_ link them: direct callers share the running push's result, while an automatic
 * request only asks for another push afterwards.
 */
#include "app/features/agent/content_cloud_sync.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/cloud_paths.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kAgentSyncTag = u"agent_cloud_sync"_s;

// An error's text for the log, cut where an address begins: only the transports' own failure
// texts are known to carry no query or user info.
QString agentPushLogText(const QString& text)
{
    static const QRegularExpression address(uR"([A-Za-z][A-Za-z0-9+.\-]*://)"_s);
    const QRegularExpressionMatch found = address.match(text);
    return found.hasMatch() ? text.left(found.capturedStart()) + u"…"_s : text;
}

} // namespace

// Asks the account anew on each call, so a switched credential takes effect at the next push.
CloudCredentialReader accountCredentialReader()
{
    return [] {
        return TovaniAccount::currentCredential();
    };
}

ContentCloudSync::ContentCloudSync(ContentCloudSyncServices services, QObject* parent)
    : QObject(parent)
    , clock_(services.clock)
    , makers_(services.makers)
    , config_(services.preferences)
    , builder_(services.database, services.clock)
    , currentCredential_(services.currentCredential ? std::move(services.currentCredential)
                                                    : accountCredentialReader())
{}

// Replaces a waiting timer, so a burst of changes leads to one push, counted from the last change.
void ContentCloudSync::schedulePush()
{
    // The fired timer stays in place until the next request: a timer is not freed from inside
    // its own callback.
    timer_ = clock_.startTimer(kPushDelay, [this] { startDetached(pushAutomatically(), kAgentSyncTag); });
}

QCoro::Task<> ContentCloudSync::pushAutomatically()
{
    try {
        // Read when the timer fires, so switching off during the delay still stops the push.
        if (!config_.load())
            co_return;
        // The running push may have built its snapshot before the latest change, so joining it is
        // not enough. One flag covers several requests.
        if (inFlight_) {
            followUpPending_ = true;
            co_return;
        }
        QCoro::Task<bool> pushing = pushSnapshot();
        co_await boundTo(this, std::move(pushing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // The automatic path stays silent; the push has logged what went wrong.
    }
}

QCoro::Task<bool> ContentCloudSync::pushSnapshot()
{
    if (inFlight_) {
        // A copy, because pushAndRelease may reset inFlight_ while this caller waits.
        const SharedTask<bool> joined = inFlight_->task;
        co_return co_await joined.wait();
    }
    const quint64 id = nextPushId_++;
    // The push may end within this line, before inFlight_ is set, and then finds nothing to
    // release.
    const SharedTask<bool> task(pushAndRelease(id));
    // A push that already ended has nothing left to join.
    if (!task.isFinished())
        inFlight_ = InFlight{id, task};
    co_return co_await task.wait();
}

QCoro::Task<bool> ContentCloudSync::pushAndRelease(quint64 id)
{
    std::exception_ptr error;
    bool uploaded = false;
    try {
        QCoro::Task<bool> pushing = doPush();
        uploaded = co_await boundTo(this, std::move(pushing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Held back so that the slot is released and the follow-up started before the callers see
        // the failure.
        error = std::current_exception();
    }
    // Must precede the follow-up, which would otherwise find a push in flight and only set the
    // flag again.
    if (inFlight_ && inFlight_->id == id)
        inFlight_.reset();
    if (followUpPending_) {
        followUpPending_ = false;
        startDetached(pushAutomatically(), kAgentSyncTag);
    }
    if (error)
        std::rethrow_exception(error);
    co_return uploaded;
}

// Returns false only for a missing or incomplete credential; other failures are thrown.
QCoro::Task<bool> ContentCloudSync::doPush()
{
    QCoro::Task<std::optional<CloudCredential>> reading = currentCredential_();
    const std::optional<CloudCredential> credential = co_await boundTo(this, std::move(reading));
    if (!credential || !credential->isComplete())
        co_return false;

    QElapsedTimer stopwatch;
    stopwatch.start();
    // Declared outside the try block so that it is disposed of after a failed upload too. It stays
    // null if building the snapshot fails.
    std::unique_ptr<CloudBackend> backend;
    std::exception_ptr error;
    try {
        QCoro::Task<QByteArray> building = builder_.buildEncoded();
        const QByteArray bytes = co_await boundTo(this, std::move(building));
        backend = createCloudBackend(makers_, *credential);
        QCoro::Task<> uploading = uploadWith(*backend, *credential, bytes);
        co_await boundTo(this, std::move(uploading));
        // Comes after the upload, so a failed push leaves the earlier time in place.
        config_.markSynced(clock_.now());
        nlohmann::ordered_json input{{"ok", true},
                                     {"type", credential->type().toStdString()},
                                     {"bytes", bytes.size()},
                                     {"ms", stopwatch.elapsed()}};
        UnifiedLog::behavior(u"agent_cloud_sync"_s, {.input = std::move(input)});
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kAgentSyncTag, u"push failed: "_s, {.level = LogLevel::Warn, .redact = agentPushLogText});
        error = std::current_exception();
    }
    if (backend) {
        try {
            QCoro::Task<> disposing = backend->dispose();
            // A failure here is logged but does not change the push's result.
            co_await std::move(disposing);
        } catch (...) {
            logCaught(kAgentSyncTag, u"dispose failed: "_s,
                      {.level = LogLevel::Warn, .redact = agentPushLogText});
        }
    }
    if (error)
        std::rethrow_exception(error);
    co_return true;
}

// Credential and bytes are taken by value to live in the coroutine across its waits; the backend
// must outlive it.
QCoro::Task<> ContentCloudSync::uploadWith(CloudBackend& backend, CloudCredential credential,
                                           QByteArray bytes)
{
    const QString workDir = cloudWorkDir(credential);
    QCoro::Task<> initialising = backend.init(credential, workDir);
    co_await std::move(initialising);
    const QString path = QString::fromLatin1(kSnapshotFile);
    QCoro::Task<std::optional<QString>> uploading = backend.uploadBytes(std::move(bytes), path);
    co_await std::move(uploading);
}
