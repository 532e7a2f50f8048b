// The library's actions on one article and on the multi-select selection, pull to refresh and
// the screens the list opens.

#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/http_url.h"
#include "app/features/shell/phone/library_screen_state.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kActionsTag = u"LibraryScreen"_s;

} // namespace

// The log entry is built first because the article is moved into the reader call below and may not
// be read after that. A null contentPath is logged as degraded. Without an openReader hook the
// method only shows a toast, and the list is not reloaded.
QCoro::Task<> LibraryScreenState::openArticle(Article article)
{
    UnifiedLog::behavior(u"article_open"_s,
                         {.input = nlohmann::ordered_json{{"id", article.id.toStdString()},
                                                          {"source", "library"},
                                                          {"degraded", !article.contentPath}}});
    if (!deps_.openReader) {
        showToast(u"阅读器即将推出"_s);
        co_return;
    }
    QCoro::Task<> reading = deps_.openReader(context_, std::move(article));
    // The coroutine waits here until the reader's task completes, so the reload that follows picks
    // up what changed while the article was open.
    co_await boundTo(this, std::move(reading));
    reloadAfterReader();
}

// The new status is worked out from the caller's copy of the article, not read back from the
// repository. The toast and the reload come only after the write has completed, so the user is
// never told of a change that failed.
QCoro::Task<> LibraryScreenState::markStatus(Article article)
{
    const ArticleStatus status = toggledReadStatus(article.status);
    try {
        QCoro::Task<> writing = deps_.repository->updateStatus(article.id, status);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        // OwnerGone is passed on ahead of the general handler, because logging and the toast both
        // go through this object. The other actions here keep the same order of handlers.
        throw;
    } catch (const std::exception&) {
        logFailure(u"mark status failed ("_s + article.id + u")"_s);
        showToast(u"操作失败，请重试"_s);
        co_return;
    }
    showToast(status == ArticleStatus::Unread ? u"已标为未读"_s : u"已标为已读"_s);
    startReload();
}

// The toast follows the value the repository returns, not article.starred. A card that was out of
// date when it was pressed therefore still gets the message that fits the stored outcome.
QCoro::Task<> LibraryScreenState::toggleStar(Article article)
{
    bool starred = false;
    try {
        QCoro::Task<bool> writing = deps_.repository->toggleStar(article.id);
        starred = co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logFailure(u"toggle star failed ("_s + article.id + u")"_s);
        showToast(u"操作失败，请重试"_s);
        co_return;
    }
    showToast(starred ? u"已标星"_s : u"已取消标星"_s);
    startReload();
}

// The link is checked before the hook, so an article whose url does not parse as http gets the
// link message even when no browser is available.
QCoro::Task<> LibraryScreenState::openOriginal(Article article)
{
    if (!tryParseHttpUrl(article.url)) {
        showToast(u"原文链接不可用"_s);
        co_return;
    }
    if (!deps_.openOriginal) {
        showToast(u"内置浏览器即将推出"_s);
        co_return;
    }
    // This has to be read before the article is moved into the call below. It asks for a capture
    // exactly when the article has no stored content, so an article with a contentPath is opened
    // just for viewing.
    const bool capture = !article.contentPath;
    QCoro::Task<> browsing = deps_.openOriginal(context_, std::move(article), capture);
    co_await boundTo(this, std::move(browsing));
    reloadAfterReader();
}

// There are three outcomes. An exception is logged and leaves result empty, an empty result ends
// quietly, and an article that came back still without a contentPath leads to the capture prompt.
// An article that now has content needs no prompt.
QCoro::Task<> LibraryScreenState::refetch(Article article)
{
    std::optional<Article> result;
    try {
        QCoro::Task<std::optional<Article>> fetching = deps_.repository->refetch(article.id);
        result = co_await boundTo(this, std::move(fetching));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logFailure(u"refetch failed ("_s + article.id + u")"_s);
    }
    // context_ is tested again because the widget may have gone during the fetch, and the prompt
    // needs something to open over.
    if (context_ && result && !result->contentPath) {
        QCoro::Task<> prompting = promptCaptureFallback(*result, u"refetch"_s);
        co_await std::move(prompting);
    }
}

ArticleDeleteSheetOptions LibraryScreenState::deleteSheetOptions() const
{
    // In the app's paper theme, as every other screen's sheets.
    return {.fillColor = std::nullopt, .themeOverride = AppTheme::forPaperTheme(deps_.theme->current())};
}

// Asks first and writes second. Cancelling the sheet, or losing the context while it was open,
// leaves the article untouched. The annotation store is dereferenced for the sheet, so deps_ must
// hold one.
QCoro::Task<> LibraryScreenState::confirmDelete(Article article)
{
    UnifiedLog::behavior(u"article_delete_requested"_s,
                         {.input = nlohmann::ordered_json{{"id", article.id.toStdString()},
                                                          {"title", article.title.toStdString()}}});
    QCoro::Task<ArticleDeleteDecision> asking =
        showArticleDeleteSheet(context_, article, *deps_.annotationStore, deleteSheetOptions());
    const ArticleDeleteDecision decision = co_await boundTo(this, std::move(asking));
    if (decision == ArticleDeleteDecision::cancel || !context_)
        co_return;
    try {
        // Only recycle is compared here, cancel having returned above, so every other decision
        // lands in the purge branch. A new value added to ArticleDeleteDecision would delete for
        // good unless it is handled before this point.
        if (decision == ArticleDeleteDecision::recycle) {
            QCoro::Task<> deleting = deps_.repository->deleteArticle(article.id);
            co_await boundTo(this, std::move(deleting));
        } else {
            QCoro::Task<> purging = deps_.recycleBin->purge(article.id);
            co_await boundTo(this, std::move(purging));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logFailure(u"delete failed ("_s + article.id + u")"_s);
        showToast(u"删除失败，请重试"_s);
        co_return;
    }
    showToast(decision == ArticleDeleteDecision::recycle ? u"已移入回收站"_s : u"已彻底删除"_s);
    startReload();
}

// The sheet reports changes through a callback while it is still open, so the list behind it can
// reload before the sheet closes. The callback holds a QPointer rather than this, which turns a
// late call into nothing once the state is destroyed.
QCoro::Task<> LibraryScreenState::editMembership(Article article)
{
    CollectionMembershipServices services{deps_.collections, deps_.toast,
                                          AppTheme::forPaperTheme(deps_.theme->current())};
    QPointer<LibraryScreenState> self(this);
    QCoro::Task<> editing = showCollectionMembershipSheet(
        context_, std::move(article),
        [self] {
            if (self)
                self->startReload();
        },
        std::move(services));
    co_await boundTo(this, std::move(editing));
}

// Works like editMembership: the list reloads from onSaved, not when the sheet closes, so closing
// it without saving causes no reload. The QPointer guards against the sheet calling back after
// this object is destroyed.
QCoro::Task<> LibraryScreenState::openAddSheet()
{
    AddArticleSheetServices services{deps_.repository, deps_.toast,
                                     AppTheme::forPaperTheme(deps_.theme->current())};
    QPointer<LibraryScreenState> self(this);
    AddArticleSheetOptions options;
    options.onSaved = [self] {
        if (self)
            self->startReload();
    };
    QCoro::Task<> adding = AddArticleSheet::show(context_, std::move(services), std::move(options));
    co_await boundTo(this, std::move(adding));
}

// Search can lead to articles being read or changed, so the list is reloaded on return just as
// after the reader.
QCoro::Task<> LibraryScreenState::openSearch()
{
    if (!deps_.openSearch) {
        showToast(u"搜索即将推出"_s);
        co_return;
    }
    QCoro::Task<> searching = deps_.openSearch(context_);
    co_await boundTo(this, std::move(searching));
    reloadAfterReader();
}

// Syncs first and reloads second, so that the list shows what the sync brought in. Without a
// gateway only the reload runs. The reload is awaited rather than started on the side, so this
// task ends when loading has ended.
QCoro::Task<> LibraryScreenState::pullToRefresh()
{
    if (deps_.sync) {
        QCoro::Task<std::optional<SyncGateway::Outcome>> syncing = deps_.sync->syncNow(u"下拉"_s);
        const std::optional<SyncGateway::Outcome> outcome = co_await boundTo(this, std::move(syncing));
        // An outcome marked busy is not reported even if it carries an error. A reported error
        // does not end the method: the local list is still reloaded below.
        if (context_ && outcome && outcome->error && !outcome->busy)
            deps_.toast->show(context_, *outcome->error);
    }
    if (!context_)
        co_return;
    QCoro::Task<> loading = reload();
    co_await std::move(loading);
}

// Batch actions ----------------------------------------------------------------------------------

QCoro::Task<> LibraryScreenState::runBatch(QList<Article> selected,
                                           std::function<QCoro::Task<>(const Article&)> step,
                                           QString failureToast, QString doneToast)
{
    // Articles are written one after another and the first failure ends the run. With five
    // selected and the third failing, two are written and the last two are not tried. The list is
    // a by-value parameter, so the references handed to step stay valid across suspensions even if
    // the selection changes meanwhile.
    for (const Article& article : std::as_const(selected)) {
        try {
            QCoro::Task<> writing = step(article);
            co_await boundTo(this, std::move(writing));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception&) {
            // What was written stays written; the mode stays for another try.
            logFailure(u"batch action failed ("_s + article.id + u")"_s);
            showToast(failureToast);
            co_return;
        }
    }
    // Reached only when every step succeeded. The message was put together by the caller before
    // the run, so it does not depend on the selection that is given up on the next line.
    showToast(doneToast);
    exitMultiSelect();
    startReload();
}

// One target is chosen for the whole selection: unread if all of it is read, otherwise read. Two
// read articles and one unread become three read, and a second use makes all three unread. The
// empty check matters because all_of is true for an empty list.
QCoro::Task<> LibraryScreenState::batchToggleStatus()
{
    const QList<Article> selected = selectedArticles();
    if (selected.isEmpty())
        co_return;
    const bool allRead = std::all_of(selected.cbegin(), selected.cend(),
                                     [](const Article& a) { return a.status == ArticleStatus::Read; });
    const ArticleStatus target = allRead ? ArticleStatus::Unread : ArticleStatus::Read;
    const QString count = QString::number(selected.size());
    ArticleRepository* repository = deps_.repository;
    QCoro::Task<> running = runBatch(
        selected, [repository, target](const Article& a) { return repository->updateStatus(a.id, target); },
        u"操作失败，请重试"_s, (allRead ? u"已标为未读（共 "_s : u"已标为已读（共 "_s) + count + u" 篇）"_s);
    co_await std::move(running);
}

// Chooses one outcome as batchToggleStatus does, but the repository can only flip a star, so
// articles already at the outcome have to be skipped.
QCoro::Task<> LibraryScreenState::batchToggleStar()
{
    const QList<Article> selected = selectedArticles();
    if (selected.isEmpty())
        co_return;
    const bool allStarred =
        std::all_of(selected.cbegin(), selected.cend(), [](const Article& a) { return a.starred; });
    const QString count = QString::number(selected.size());
    ArticleRepository* repository = deps_.repository;
    // Only the articles that differ from the outcome change: all starred, or all unstarred.
    QCoro::Task<> running = runBatch(
        selected,
        [repository, allStarred](const Article& a) -> QCoro::Task<> {
            // With one starred and two unstarred, allStarred is false and only the two unstarred
            // are flipped. With all three starred it is true and all are flipped off. The toast
            // counts the whole selection, three in both cases.
            if (a.starred == allStarred) {
                QCoro::Task<bool> toggling = repository->toggleStar(a.id);
                co_await std::move(toggling);
            }
        },
        u"操作失败，请重试"_s, (allStarred ? u"已取消标星（共 "_s : u"已标星（共 "_s) + count + u" 篇）"_s);
    co_await std::move(running);
}

// Runs in three stages: list the collections, let the user pick one, then write through runBatch.
// The selection is copied at the start, so the articles present at that moment are the ones added.
// A failure to list is logged and ends the action without a toast.
QCoro::Task<> LibraryScreenState::batchAddToCollection()
{
    const QList<Article> selected = selectedArticles();
    if (selected.isEmpty())
        co_return;
    QList<CollectionOverview> collections;
    try {
        QCoro::Task<QList<CollectionOverview>> listing = deps_.collections->listCollections();
        collections = co_await boundTo(this, std::move(listing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logFailure(u"list collections failed"_s);
        co_return;
    }
    if (!context_)
        co_return;
    if (collections.isEmpty()) {
        showToast(u"暂无合集，请在单篇文章长按中新建合集"_s);
        co_return;
    }
    const QColor iconColor = paperThemeData(deps_.theme->current()).muted;
    VaskBodyBuilder body = [collections, iconColor](VaskSheetScope& scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const CollectionOverview& overview : collections) {
            // The layout's count before the row is added is the row's position, 0 for the first
            // and 2 for the third. It serves as an index into collections only while the layout
            // holds nothing but these rows; a header or spacer would shift it.
            const int index = int(layout->count());
            layout->addWidget(new VaskMenuRow(
                lineIcon(LineIcon::Folder, iconColor, 20), overview.collection.name,
                QString::number(overview.articleCount) + u" 篇文章"_s,
                [&scope, index] { scope.close(index); }, false, column));
        }
        return column;
    };
    QCoro::Task<std::optional<int>> choosing =
        showVaskSheet<int>(context_, std::move(body), {.title = u"选择目标合集"_s, .showClose = true});
    const std::optional<int> chosen = co_await boundTo(this, std::move(choosing));
    // Closing the sheet without a choice gives no value. The range test guards the lookup below,
    // which QList does not check in release builds.
    if (!chosen || *chosen < 0 || *chosen >= collections.size() || !context_)
        co_return;
    const Collection target = collections[*chosen].collection;
    CollectionStore* store = deps_.collections;
    QCoro::Task<> running = runBatch(
        selected, [store, id = target.id](const Article& a) { return store->addToCollection(a.id, id); },
        u"加入合集失败，请重试"_s,
        u"已将 "_s + QString::number(selected.size()) + u" 篇加入「"_s + target.name + u"」"_s);
    co_await std::move(running);
}

// The sheet is given only the number of articles, and its one decision applies to all of them. As
// in confirmDelete, anything other than cancel or recycle purges.
QCoro::Task<> LibraryScreenState::batchDelete()
{
    const QList<Article> selected = selectedArticles();
    if (selected.isEmpty())
        co_return;
    const QString count = QString::number(selected.size());
    QCoro::Task<ArticleDeleteDecision> asking =
        showBatchArticleDeleteSheet(context_, int(selected.size()), deleteSheetOptions());
    const ArticleDeleteDecision decision = co_await boundTo(this, std::move(asking));
    if (decision == ArticleDeleteDecision::cancel || !context_)
        co_return;
    ArticleRepository* repository = deps_.repository;
    RecycleBin* bin = deps_.recycleBin;
    const bool recycle = decision == ArticleDeleteDecision::recycle;
    QCoro::Task<> running = runBatch(
        selected,
        [repository, bin, recycle](const Article& a) {
            // The conditional evaluates only the chosen side, so just one of the two operations is
            // started per article.
            return recycle ? repository->deleteArticle(a.id) : bin->purge(a.id);
        },
        u"删除失败，请重试"_s,
        recycle ? u"已将 "_s + count + u" 篇文章移入回收站"_s : u"已彻底删除 "_s + count + u" 篇文章"_s);
    co_await std::move(running);
}
