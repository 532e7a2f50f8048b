/*
 * Carries out the workspace's commands on articles, collections, sync and settings with the
 * services found in state_.deps(). Most are coroutines that start a task, await it, and then
 * report through a toast and a reload on state_. Articles and collections are taken by value,
 * because a coroutine goes on after its caller's own copy may be gone. Screens are optional slots:
 * an empty one leads to a coming-soon notice or, for the source page, to the system's browser.
 */
#include "app/features/desktop/workspace/desktop_workspace_actions.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/reader/http_url.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/coming_soon_pane.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kComingSoonToast = u"即将推出"_s;

} // namespace

// Only a reference is kept, so the shell state has to outlive this object.
DesktopWorkspaceActions::DesktopWorkspaceActions(DesktopWorkspaceShellState& state)
    : state_(state)
{}

QCoro::Task<> DesktopWorkspaceActions::toggleStar(Article article)
{
    // The change announcement has put the written row in the list.
    QCoro::Task<bool> toggling = state_.deps().repository->toggleStar(article.id);
    co_await boundTo(this, std::move(toggling));
}

QCoro::Task<> DesktopWorkspaceActions::toggleRead(Article article)
{
    // Unread becomes Read, and every other status goes back to Unread, so two toggles do not
    // restore a status that was neither of the two.
    const ArticleStatus status =
        article.status == ArticleStatus::Unread ? ArticleStatus::Read : ArticleStatus::Unread;
    QCoro::Task<> updating = state_.deps().repository->updateStatus(article.id, status);
    co_await boundTo(this, std::move(updating));
}

QCoro::Task<> DesktopWorkspaceActions::addToCollection(Article article)
{
    const DesktopWorkspaceScreens& screens = *state_.deps().screens;
    if (!screens.editMembership) {
        state_.showToast(kComingSoonToast);
        co_return;
    }
    // The sheet keeps this callback and may call it late. The QPointer turns null when the shell
    // state is destroyed, where a captured reference would dangle.
    QPointer<DesktopWorkspaceShellState> state = &state_;
    std::function<void()> onChanged = [state] {
        if (state)
            state->startReload();
    };
    QCoro::Task<> sheet = screens.editMembership(state_.context(), std::move(article), std::move(onChanged));
    co_await std::move(sheet);
}

QCoro::Task<> DesktopWorkspaceActions::removeFromCurrentCollection(Article article)
{
    const DesktopNavSection& section = state_.section();
    // Outside a collection there is nothing to remove from, so the call ends without a toast.
    if (section.kind() != DesktopNavKind::Collection || !section.collectionId())
        co_return;
    // The copy lives in the coroutine's frame, so it stays valid during the removal even if the
    // user moves to another section meanwhile.
    const QString collectionId = *section.collectionId();
    QCoro::Task<> removing = state_.deps().collections->removeFromCollection(article.id, collectionId);
    co_await boundTo(this, std::move(removing));
    state_.showToast(u"已从当前合集移出"_s);
    co_await state_.reload();
}

QCoro::Task<> DesktopWorkspaceActions::openSourcePage(Article article)
{
    // The reader's test, so that both offer the same links.
    const std::optional<QUrl> url = tryParseHttpUrl(article.url);
    if (!url) {
        state_.showToast(u"原文链接不可用"_s);
        co_return;
    }
    const DesktopWorkspaceScreens& screens = *state_.deps().screens;
    if (!screens.openOriginal) {
        // The system's browser reports nothing back, so this path ends without a reload.
        QDesktopServices::openUrl(*url);
        co_return;
    }
    // True for an article without a local body. It is read before the call, because arguments are
    // evaluated in no fixed order and the article might already have been moved from.
    const bool autoCapture = !article.contentPath.has_value();
    QCoro::Task<> browsing = screens.openOriginal(state_.context(), std::move(article), autoCapture);
    co_await boundTo(this, std::move(browsing));
    // The page may have captured a body while it was open, so the list is read again once it
    // closes.
    co_await state_.reload();
}

void DesktopWorkspaceActions::copyLink(const Article& article)
{
    state_.deps().copyText(article.url);
    // The log entry names the article by id and leaves the copied address out.
    UnifiedLog::behavior(u"article_link_copied"_s,
                         {.input = nlohmann::ordered_json{{"id", article.id.toStdString()}}});
    state_.showToast(u"已复制原文链接"_s);
}

QCoro::Task<> DesktopWorkspaceActions::refetchBody(Article article)
{
    // Shown before the fetch starts, so the user sees a response while it is still running.
    state_.showToast(u"正在重新解析正文…"_s);
    QCoro::Task<std::optional<Article>> fetching = state_.deps().repository->refetch(article.id);
    const std::optional<Article> fetched = co_await boundTo(this, std::move(fetching));
    // No article returned and an article still without a body count as the same failure. Neither
    // reloads, so the view stays as it was.
    if (!fetched || !fetched->contentPath) {
        state_.showToast(u"自动解析仍失败，可手动补正文或打开原文"_s);
        co_return;
    }
    state_.showToast(u"正文解析成功"_s);
    co_await state_.reload(false, fetched->id);
}

QCoro::Task<> DesktopWorkspaceActions::addArticle(std::optional<QString> articleId)
{
    const DesktopWorkspaceScreens& screens = *state_.deps().screens;
    if (!screens.addArticle) {
        state_.showToast(kComingSoonToast);
        co_return;
    }
    QPointer<DesktopWorkspaceShellState> state = &state_;
    // The id is copied into the callback as well as given to the sheet, so a save reloads with the
    // id the sheet was opened for, or with none if none was given.
    std::function<void()> onSaved = [state, articleId] {
        if (state)
            state->startReload(false, articleId);
    };
    QCoro::Task<> sheet = screens.addArticle(state_.context(), articleId, std::move(onSaved));
    co_await std::move(sheet);
}

QCoro::Task<> DesktopWorkspaceActions::syncNow(QString trigger)
{
    QCoro::Task<std::optional<SyncGateway::Outcome>> running =
        state_.deps().sync->syncNow(std::move(trigger));
    const std::optional<SyncGateway::Outcome> outcome = co_await boundTo(this, std::move(running));
    // No outcome at all is read as sync not being set up, which is kept apart from a run that
    // ended in an error.
    if (!outcome) {
        state_.showToast(u"请先在设置中配置云同步（WebDAV 或 S3）"_s);
        co_return;
    }
    // A failed run shows its error text and returns before the reload.
    if (outcome->error) {
        state_.showToast(u"同步失败："_s + *outcome->error);
        co_return;
    }
    // With 3 pulled and 1 pushed this reads "同步完成：拉取 3 · 推送 1".
    state_.showToast(u"同步完成：拉取 %1 · 推送 %2"_s.arg(outcome->pulled).arg(outcome->pushed));
    co_await state_.reload();
}

// A null result means the user has already been told by toast, so callers just return and add no
// message.
DesktopCollectionFlows* DesktopWorkspaceActions::collectionFlows() const
{
    DesktopCollectionFlows* flows = state_.deps().screens->collectionFlows;
    if (!flows)
        state_.showToast(kComingSoonToast);
    return flows;
}

QCoro::Task<> DesktopWorkspaceActions::createCollection()
{
    DesktopCollectionFlows* flows = collectionFlows();
    if (!flows)
        co_return;
    QCoro::Task<> flow = flows->create(state_, state_.context());
    // Nothing follows the await, here or in the three methods below: the toast and the reload
    // belong to the flow, which gets state_ for that purpose.
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceActions::renameCollection(Collection collection)
{
    DesktopCollectionFlows* flows = collectionFlows();
    if (!flows)
        co_return;
    QCoro::Task<> flow = flows->rename(state_, state_.context(), std::move(collection));
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceActions::deleteCollection(Collection collection)
{
    DesktopCollectionFlows* flows = collectionFlows();
    if (!flows)
        co_return;
    QCoro::Task<> flow = flows->remove(state_, state_.context(), std::move(collection));
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceActions::dropOnCollection(QList<Article> articles, Collection collection)
{
    DesktopCollectionFlows* flows = collectionFlows();
    if (!flows)
        co_return;
    // The articles are moved on as one list, so a drop of several rows is a single call to the
    // flow.
    QCoro::Task<> flow = flows->drop(state_, state_.context(), std::move(articles), std::move(collection));
    co_await std::move(flow);
}

void DesktopWorkspaceActions::openSettingsHub()
{
    // A plain function, unlike the commands above: it opens the screen and returns without
    // awaiting it.
    if (state_.deps().screens->openSettingsHub)
        state_.deps().screens->openSettingsHub(state_.context());
    else
        showComingSoonSheet(state_.context(), u"设置"_s);
}

void DesktopWorkspaceActions::openSyncHistory()
{
    // The slot is tested on each call, so one that is filled later takes effect at the next click.
    if (state_.deps().screens->openSyncHistory)
        state_.deps().screens->openSyncHistory(state_.context());
    else
        showComingSoonSheet(state_.context(), u"同步历史与诊断日志"_s);
}
