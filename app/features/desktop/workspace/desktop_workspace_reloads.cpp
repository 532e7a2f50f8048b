#include "app/features/desktop/workspace/desktop_workspace_reloads.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"
#include "app/features/library/recycle_bin.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

DesktopWorkspaceReloads::DesktopWorkspaceReloads(DesktopWorkspaceHost& host)
    : host_(host)
{}

DesktopWorkspaceReloads::~DesktopWorkspaceReloads() = default;

QCoro::Task<> DesktopWorkspaceReloads::reload(bool navigation, std::optional<QString> requestedId)
{
    // The reload that serves this call is the next to start: a running one may have read the
    // library before the change that asks for this one.
    const quint64 generation = reloadsStarted_ + 1;
    if (navigation && !navigationSince_)
        navigationSince_ = generation;
    if (requestedId)
        request_ = Request{*requestedId, generation};
    if (!nextReload_) {
        nextReload_ = std::make_shared<QPromise<void>>();
        nextReload_->start();
    }
    QFuture<void> served = nextReload_->future();
    if (!reloading_)
        runDesktopWorkspaceTask(runAll());
    const QPointer<DesktopWorkspaceReloads> self(this);
    co_await served;
    if (!self)
        throw OwnerGone();
}

QCoro::Task<> DesktopWorkspaceReloads::runAll()
{
    reloading_ = true;
    while (nextReload_) {
        // Calls from now on wait for the reload after this one. Should the workspace go, the
        // promise goes with this coroutine and its waiters resume to find the owner gone.
        const std::shared_ptr<QPromise<void>> serving = std::move(nextReload_);
        QElapsedTimer stopwatch;
        stopwatch.start();
        try {
            QCoro::Task<> running = host_.readLibrary(++reloadsStarted_);
            co_await std::move(running);
            UnifiedLog::info(kDesktopWorkspaceLogTag,
                             u"reload %1: %2 articles in %3 ms"_s.arg(reloadsStarted_)
                                 .arg(host_.articles().size())
                                 .arg(stopwatch.elapsed()));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception&) {
            // The next change reads the library again; the list keeps what it shows.
            logCaught(kDesktopWorkspaceErrorZone, u"workspace reload failed"_s);
        }
        serving->finish();
    }
    reloading_ = false;
    if (std::exchange(recountBin_, false))
        runDesktopWorkspaceTask(recount());
}

void DesktopWorkspaceReloads::followRow(const Article& article)
{
    if (reloading_)
        changedRows_.insert(article.id, article);
}

void DesktopWorkspaceReloads::recountRecycleBin()
{
    if (reloading_)
        recountBin_ = true;
    else
        runDesktopWorkspaceTask(recount());
}

QCoro::Task<> DesktopWorkspaceReloads::recount()
{
    QCoro::Task<int> counting = host_.deps().recycleBin->recycleBinCount();
    const int count = co_await boundTo(this, std::move(counting));
    // A reload started meanwhile reads it too, and recounts after itself when it may be older.
    if (reloading_)
        co_return;
    host_.setRecycleBinCount(count);
}

bool DesktopWorkspaceReloads::takeNavigation(quint64 generation)
{
    const bool navigation = navigationSince_ && *navigationSince_ <= generation;
    if (navigation)
        navigationSince_.reset();
    return navigation;
}

std::optional<QString> DesktopWorkspaceReloads::takeRequest(quint64 generation)
{
    if (!request_ || request_->since > generation)
        return std::nullopt;
    return std::exchange(request_, std::nullopt)->id;
}
