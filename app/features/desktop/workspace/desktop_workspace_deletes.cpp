// The workspace's deletes: one article through its delete sheet, or the rows selected together
// through the batch sheet. Each moves to the recycle bin or purges, as the sheet answered.

#include "account/src/log/caught_exception.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_workspace_actions.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/widgets/article_delete_sheet.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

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

// Not a coroutine itself: it hands on the task of the supplied screen or of the library's sheet,
// so deps is read before it returns and no frame here keeps the reference.
QCoro::Task<DesktopDeleteChoice> askDelete(const DesktopWorkspaceDeps& deps, QWidget* context,
                                           Article article)
{
    if (deps.screens->confirmDelete)
        return deps.screens->confirmDelete(context, std::move(article));
    return askWithDeleteSheet(context, std::move(article), *deps.annotationStore,
                              AppTheme::forPaperTheme(deps.theme->current()));
}

QCoro::Task<DesktopDeleteChoice> askBatchDelete(const DesktopWorkspaceDeps& deps, QWidget* context, int count)
{
    // A supplied screen already answers with a DesktopDeleteChoice; the library's sheet answers
    // with its own type and is converted below.
    if (deps.screens->confirmBatchDelete) {
        QCoro::Task<DesktopDeleteChoice> asking = deps.screens->confirmBatchDelete(context, count);
        co_return co_await std::move(asking);
    }
    QCoro::Task<ArticleDeleteDecision> asking = showBatchArticleDeleteSheet(context, count);
    co_return desktopDeleteChoiceOf(co_await std::move(asking));
}

} // namespace

QCoro::Task<> DesktopWorkspaceActions::deleteArticle(Article article)
{
    QPointer<DesktopWorkspaceActions> self = this;
    // Copied before the article is moved into the sheet, because the delete and the log record
    // need the id afterwards.
    const QString id = article.id;
    QCoro::Task<DesktopDeleteChoice> asking = askDelete(state_.deps(), state_.context(), std::move(article));
    const DesktopDeleteChoice choice = co_await std::move(asking);
    // The workspace may be destroyed while the sheet is open, so self is tested before state_ is
    // touched again.
    if (choice == DesktopDeleteChoice::Cancel || !self)
        co_return;
    ArticleRepository& repository = *state_.deps().repository;
    RecycleBin& bin = *state_.deps().recycleBin;
    try {
        if (choice == DesktopDeleteChoice::Recycle) {
            QCoro::Task<> deleting = repository.deleteArticle(id);
            co_await std::move(deleting);
        } else {
            QCoro::Task<> purging = bin.purge(id);
            co_await std::move(purging);
        }
    } catch (const std::exception&) {
        // The log record uses only the local id and so is written even when the workspace is gone;
        // the toast needs state_ and is not. A failed delete leaves the list without a reload.
        logCaught(kDesktopWorkspaceLogTag, u"delete failed ("_s + id + u")"_s);
        if (self)
            state_.showToast(u"删除失败，请重试"_s);
        co_return;
    }
    // The delete has taken effect by now; a workspace that went meanwhile only misses the toast
    // and the reload.
    if (!self)
        co_return;
    state_.showToast(choice == DesktopDeleteChoice::Recycle ? u"已移入回收站"_s : u"已彻底删除"_s);
    co_await state_.reload();
}

QCoro::Task<> DesktopWorkspaceActions::deleteSelection()
{
    if (!state_.section().isLibraryView())
        co_return;
    const QStringList together = state_.selection().multiSelection();
    // A multi-selection of one falls through to the selected article and its single sheet.
    if (together.size() >= 2) {
        QList<Article> chosen;
        // Matching the listed rows against the ids gives the batch the list's order and leaves out
        // ids no longer listed: with three ids selected and two of them listed, the sheet is asked
        // about two.
        for (const Article& article : state_.listedArticles()) {
            if (together.contains(article.id))
                chosen.append(article);
        }
        co_await deleteTogether(std::move(chosen));
        co_return;
    }
    // The selected article can be missing from the rows listed, and the key then deletes nothing.
    if (const std::optional<Article> selected = state_.selectedArticle();
        selected && state_.isListed(selected->id))
        co_await deleteArticle(*selected);
}

QCoro::Task<> DesktopWorkspaceActions::deleteFromList(Article article)
{
    const QStringList& together = state_.selection().multiSelection();
    // With A and B selected, deleting from A's row takes both, while deleting from C's row takes C
    // alone and leaves the selection as it is.
    if (together.size() >= 2 && together.contains(article.id)) {
        co_await deleteSelection();
        co_return;
    }
    co_await deleteArticle(std::move(article));
}

// Deletes one article after the other and stops at the first failure. The list is taken by value,
// so it lives in the coroutine's frame for as long as the loop awaits.
QCoro::Task<> DesktopWorkspaceActions::deleteTogether(QList<Article> articles)
{
    QPointer<DesktopWorkspaceActions> self = this;
    // Counted once for both the sheet and the closing toast; that toast is reached only when every
    // delete succeeded, so the number still holds.
    const int count = int(articles.size());
    QCoro::Task<DesktopDeleteChoice> asking = askBatchDelete(state_.deps(), state_.context(), count);
    const DesktopDeleteChoice choice = co_await std::move(asking);
    if (choice == DesktopDeleteChoice::Cancel || !self)
        co_return;
    ArticleRepository& repository = *state_.deps().repository;
    RecycleBin& bin = *state_.deps().recycleBin;
    const bool recycle = choice == DesktopDeleteChoice::Recycle;
    for (const Article& article : std::as_const(articles)) {
        // C++ allows no co_await inside a catch handler, so the failure is carried out in this
        // flag and the reload awaited below.
        bool failed = false;
        try {
            QCoro::Task<> deleting = recycle ? repository.deleteArticle(article.id) : bin.purge(article.id);
            co_await std::move(deleting);
        } catch (const std::exception&) {
            logCaught(kDesktopWorkspaceLogTag, u"batch delete failed ("_s + article.id + u")"_s);
            failed = true;
        }
        // Tested after each delete, before state_ is used; if the workspace is gone, the remaining
        // articles are not deleted.
        if (!self)
            co_return;
        // If the third of five fails, the first two are gone and the last two are never tried. The
        // multi-selection is not cleared on this path.
        if (failed) {
            // What went before stays gone; the list shows what is left.
            state_.showToast(u"删除失败，请重试"_s);
            co_await state_.reload();
            co_return;
        }
    }
    // Cleared before the reload, so the ids of deleted rows are no longer selected when the list
    // is read again.
    state_.selection().clearMultiSelection();
    const QString shown = QString::number(count);
    state_.showToast(recycle ? u"已将 "_s + shown + u" 篇文章移入回收站"_s
                             : u"已彻底删除 "_s + shown + u" 篇文章"_s);
    co_await state_.reload();
}
