// The workspace's actions on one article, its sync on demand, and the screens it opens.

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/http_url.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/coming_soon_pane.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"DesktopWorkspace"_s;
const QString kComingSoonToast = u"即将推出"_s;

// The library's two-step delete sheet: recycle by default, purge after saying what is lost. It is
// drawn in the application's theme, not in the sheet kit's own colours.
QCoro::Task<DesktopDeleteChoice> askWithDeleteSheet(QWidget* context, Article article,
                                                    AnnotationStore& annotationStore, AppTheme theme)
{
    ArticleDeleteSheetOptions options;
    options.themeOverride = std::move(theme);
    QCoro::Task<ArticleDeleteDecision> asking =
        showArticleDeleteSheet(context, std::move(article), annotationStore, options);
    co_return desktopDeleteChoiceOf(co_await std::move(asking));
}

QCoro::Task<DesktopDeleteChoice> askDelete(const DesktopWorkspaceDeps& deps, QWidget* context,
                                           Article article)
{
    if (deps.screens->confirmDelete)
        return deps.screens->confirmDelete(context, std::move(article));
    return askWithDeleteSheet(context, std::move(article), *deps.annotationStore,
                              AppTheme::forPaperTheme(deps.theme->current()));
}

} // namespace

QCoro::Task<> DesktopWorkspaceShellState::toggleStar(Article article)
{
    // The change announcement has put the written row in the list.
    QCoro::Task<bool> toggling = deps_.repository->toggleStar(article.id);
    co_await boundTo(this, std::move(toggling));
}

QCoro::Task<> DesktopWorkspaceShellState::toggleRead(Article article)
{
    const ArticleStatus status =
        article.status == ArticleStatus::Unread ? ArticleStatus::Read : ArticleStatus::Unread;
    QCoro::Task<> updating = deps_.repository->updateStatus(article.id, status);
    co_await boundTo(this, std::move(updating));
}

QCoro::Task<> DesktopWorkspaceShellState::addToCollection(Article article)
{
    if (!deps_.screens->editMembership) {
        showToast(kComingSoonToast);
        co_return;
    }
    QPointer<DesktopWorkspaceShellState> self = this;
    std::function<void()> onChanged = [self] {
        if (self)
            self->startReload();
    };
    QCoro::Task<> sheet = deps_.screens->editMembership(context_, std::move(article), std::move(onChanged));
    co_await std::move(sheet);
}

QCoro::Task<> DesktopWorkspaceShellState::removeFromCurrentCollection(Article article)
{
    if (section_.kind() != DesktopNavKind::Collection || !section_.collectionId())
        co_return;
    const QString collectionId = *section_.collectionId();
    QCoro::Task<> removing = deps_.collections->removeFromCollection(article.id, collectionId);
    co_await boundTo(this, std::move(removing));
    showToast(u"已从当前合集移出"_s);
    co_await reload();
}

QCoro::Task<> DesktopWorkspaceShellState::openSourcePage(Article article)
{
    // The reader's test, so that both offer the same links.
    const std::optional<QUrl> url = tryParseHttpUrl(article.url);
    if (!url) {
        showToast(u"原文链接不可用"_s);
        co_return;
    }
    if (!deps_.screens->openOriginal) {
        QDesktopServices::openUrl(*url);
        co_return;
    }
    const bool autoCapture = !article.contentPath.has_value();
    QCoro::Task<> browsing = deps_.screens->openOriginal(context_, std::move(article), autoCapture);
    co_await boundTo(this, std::move(browsing));
    co_await reload();
}

void DesktopWorkspaceShellState::copyLink(const Article& article)
{
    deps_.copyText(article.url);
    UnifiedLog::behavior(u"article_link_copied"_s,
                         {.input = nlohmann::ordered_json{{"id", article.id.toStdString()}}});
    showToast(u"已复制原文链接"_s);
}

QCoro::Task<> DesktopWorkspaceShellState::deleteArticle(Article article)
{
    QPointer<DesktopWorkspaceShellState> self = this;
    const QString id = article.id;
    QCoro::Task<DesktopDeleteChoice> asking = askDelete(deps_, context_, std::move(article));
    const DesktopDeleteChoice choice = co_await std::move(asking);
    if (choice == DesktopDeleteChoice::Cancel || !self)
        co_return;
    ArticleRepository& repository = *deps_.repository;
    try {
        if (choice == DesktopDeleteChoice::Recycle) {
            QCoro::Task<> deleting = repository.deleteArticle(id);
            co_await std::move(deleting);
        } else {
            QCoro::Task<> purging = deps_.recycleBin->purge(id);
            co_await std::move(purging);
        }
    } catch (const std::exception&) {
        logCaught(kTag, u"delete failed ("_s + id + u")"_s);
        if (self)
            self->showToast(u"删除失败，请重试"_s);
        co_return;
    }
    if (!self)
        co_return;
    showToast(choice == DesktopDeleteChoice::Recycle ? u"已移入回收站"_s : u"已彻底删除"_s);
    co_await reload();
}

QCoro::Task<> DesktopWorkspaceShellState::refetchBody(Article article)
{
    showToast(u"正在重新解析正文…"_s);
    QCoro::Task<std::optional<Article>> fetching = deps_.repository->refetch(article.id);
    const std::optional<Article> fetched = co_await boundTo(this, std::move(fetching));
    if (!fetched || !fetched->contentPath) {
        showToast(u"自动解析仍失败，可手动补正文或打开原文"_s);
        co_return;
    }
    showToast(u"正文解析成功"_s);
    co_await reload(false, fetched->id);
}

QCoro::Task<> DesktopWorkspaceShellState::addArticle(std::optional<QString> articleId)
{
    if (!deps_.screens->addArticle) {
        showToast(kComingSoonToast);
        co_return;
    }
    QPointer<DesktopWorkspaceShellState> self = this;
    std::function<void()> onSaved = [self, articleId] {
        if (self)
            self->startReload(false, articleId);
    };
    QCoro::Task<> sheet = deps_.screens->addArticle(context_, articleId, std::move(onSaved));
    co_await std::move(sheet);
}

QCoro::Task<> DesktopWorkspaceShellState::syncNow(QString trigger)
{
    QCoro::Task<std::optional<SyncGateway::Outcome>> running = deps_.sync->syncNow(std::move(trigger));
    const std::optional<SyncGateway::Outcome> outcome = co_await boundTo(this, std::move(running));
    if (!outcome) {
        showToast(u"请先在设置中配置云同步（WebDAV 或 S3）"_s);
        co_return;
    }
    if (outcome->error) {
        showToast(u"同步失败："_s + *outcome->error);
        co_return;
    }
    showToast(u"同步完成：拉取 %1 · 推送 %2"_s.arg(outcome->pulled).arg(outcome->pushed));
    co_await reload();
}

QCoro::Task<> DesktopWorkspaceShellState::createCollection()
{
    DesktopCollectionFlows* flows = deps_.screens->collectionFlows;
    if (!flows) {
        showToast(kComingSoonToast);
        co_return;
    }
    QCoro::Task<> flow = flows->create(*this, context_);
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceShellState::renameCollection(Collection collection)
{
    DesktopCollectionFlows* flows = deps_.screens->collectionFlows;
    if (!flows) {
        showToast(kComingSoonToast);
        co_return;
    }
    QCoro::Task<> flow = flows->rename(*this, context_, std::move(collection));
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceShellState::deleteCollection(Collection collection)
{
    DesktopCollectionFlows* flows = deps_.screens->collectionFlows;
    if (!flows) {
        showToast(kComingSoonToast);
        co_return;
    }
    QCoro::Task<> flow = flows->remove(*this, context_, std::move(collection));
    co_await std::move(flow);
}

QCoro::Task<> DesktopWorkspaceShellState::dropOnCollection(Article article, Collection collection)
{
    DesktopCollectionFlows* flows = deps_.screens->collectionFlows;
    if (!flows) {
        showToast(kComingSoonToast);
        co_return;
    }
    QCoro::Task<> flow = flows->drop(*this, context_, std::move(article), std::move(collection));
    co_await std::move(flow);
}

void DesktopWorkspaceShellState::openSettingsHub()
{
    if (deps_.screens->openSettingsHub)
        deps_.screens->openSettingsHub(context_);
    else
        showComingSoonSheet(context_, u"设置"_s);
}

void DesktopWorkspaceShellState::openSyncHistory()
{
    if (deps_.screens->openSyncHistory)
        deps_.screens->openSyncHistory(context_);
    else
        showComingSoonSheet(context_, u"同步历史与诊断日志"_s);
}
