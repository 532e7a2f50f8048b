// The collection page's menus and the actions on the collection and on its articles.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_add_articles_sheet.h"
#include "app/features/library/collections/collection_cover_sheet.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "app/ui/line_icons.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kDetailActionsTag = u"CollectionDetail"_s;

// The values travel as plain ints: into a menu entry, back as the sheet's answer, and through a
// cast to the enum again. A new row therefore needs an entry in the menu and a case in its switch.
enum class CollectionMenuRow { addArticles, edit, cover, remove };
enum class CollectionArticleMenuRow { removeFromCollection, otherCollections, status, star, remove };

// A menu of rows, each closing the sheet with its own value; `divider` goes before the last row.
struct DetailMenuEntry {
    int value;
    LineIcon icon;
    QString label;
    // Handed to lineIcon(); only the star row sets it, so a starred article shows a filled star.
    bool filled = false;
    // Marks the destructive row: red ink, a divider above it, and the flag passed on to
    // VaskMenuRow.
    bool danger = false;
};

// Returns a builder instead of a widget, since the sheet supplies the scope that the rows close.
// The closure owns the entries and colours, because both parameters are gone once this returns.
VaskBodyBuilder detailMenuBody(QList<DetailMenuEntry> entries, PaperThemeData colors)
{
    return [entries = std::move(entries), colors](VaskSheetScope& scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(0);
        for (const DetailMenuEntry& entry : entries) {
            // The divider hangs on `danger` and not on the position. Both menus have one such
            // entry and list it last, which is what puts the line above the last row.
            if (entry.danger) {
                auto* divider = new QFrame;
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                    u"QFrame { background: %1; border: none; }"_s.arg(colors.border.name()));
                layout->addWidget(divider);
            }
            const QColor ink = entry.danger ? QColor(0xD9, 0x3F, 0x3F) : colors.text;
            // The click handler outlives this loop, so it takes the number by copy. `scope` is
            // held by reference and has to live as long as the rows do.
            const int value = entry.value;
            layout->addWidget(new VaskMenuRow(
                lineIcon(entry.icon, ink, 22, entry.filled), entry.label, std::nullopt,
                [&scope, value] { scope.close(value); }, entry.danger, column));
        }
        return column;
    };
}

} // namespace

// Shows the menu, waits for the chosen row and then runs that row's action to its end, so this
// task finishes only when the action's own sheet has finished too.
QCoro::Task<> CollectionDetailScreen::showCollectionMenu()
{
    // detail_ stays empty until a first load succeeds, and the title below reads from it.
    if (!detail_ || closing_)
        co_return;
    VaskBodyBuilder body = detailMenuBody(
        {
            {int(CollectionMenuRow::addArticles), LineIcon::Plus, u"添加文章到合集"_s},
            {int(CollectionMenuRow::edit), LineIcon::Note, u"编辑合集信息"_s},
            {int(CollectionMenuRow::cover), LineIcon::Palette, u"更换合集封面"_s},
            {int(CollectionMenuRow::remove), LineIcon::Bin, u"删除合集"_s, false, true},
        },
        paperThemeData(deps_.theme->current()));
    VaskSheetOptions options;
    options.title = detail_->collection.name;
    options.showClose = false;
    QCoro::Task<std::optional<int>> asking = showVaskSheet<int>(this, std::move(body), std::move(options));
    // boundTo ties the wait to this page: if the page is destroyed meanwhile, OwnerGone leaves
    // from here and the lines below never touch a dead object.
    const std::optional<int> chosen = co_await boundTo(this, std::move(asking));
    // No value means the sheet was closed without picking a row. closing_ is tested again because
    // the page may have begun to close while the sheet was up.
    if (!chosen || closing_)
        co_return;
    switch (CollectionMenuRow(*chosen)) {
    case CollectionMenuRow::addArticles: {
        // Awaited without boundTo: each action binds its own waits to the page, and nothing after
        // it here uses a member.
        QCoro::Task<> running = openAddArticlesSheet();
        co_await std::move(running);
        co_return;
    }
    case CollectionMenuRow::edit: {
        QCoro::Task<> running = editCollection(false);
        co_await std::move(running);
        co_return;
    }
    case CollectionMenuRow::cover: {
        QCoro::Task<> running = openCoverPicker();
        co_await std::move(running);
        co_return;
    }
    case CollectionMenuRow::remove: {
        QCoro::Task<> running = confirmDeleteCollection();
        co_await std::move(running);
        co_return;
    }
    }
}

// Serves both the menu, which passes false, and a tap on the header's description, which passes
// true to start on that field.
QCoro::Task<> CollectionDetailScreen::editCollection(bool focusDescription)
{
    if (!detail_ || closing_)
        co_return;
    // A copy, because a reload may replace detail_ while the form is open.
    const Collection collection = detail_->collection;
    const AppTheme theme = AppTheme::forPaperTheme(deps_.theme->current());
    QCoro::Task<std::optional<CollectionEditResult>> asking = showCollectionEditSheet(
        this, u"编辑合集"_s, collection.name, collection.description, focusDescription, theme);
    const std::optional<CollectionEditResult> result = co_await boundTo(this, std::move(asking));
    if (!result || closing_)
        co_return;
    try {
        QCoro::Task<> writing =
            deps_.collections->renameCollection(collectionId_, result->name, result->description);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        // Must come before the catch-all: with the page gone, logFailure() and toast() would run
        // on a destroyed object.
        throw;
    } catch (...) {
        logFailure(u"rename collection failed ("_s + collectionId_ + u")"_s);
        toast(u"保存失败，请重试"_s);
        co_return;
    }
    // Reached only after a successful write; a failed one leaves the page as it was, with a toast.
    changed();
}

QCoro::Task<> CollectionDetailScreen::openCoverPicker()
{
    if (!detail_ || closing_)
        co_return;
    // The sheet reports a new cover through a callback and not through its result, so the callback
    // checks for itself that the page still exists.
    QPointer<CollectionDetailScreen> self(this);
    CollectionCoverSheetServices services{deps_.collections, AppTheme::forPaperTheme(deps_.theme->current())};
    QCoro::Task<> picking = showCollectionCoverSheet(
        this, detail_->collection,
        [self] {
            if (self)
                self->changed();
        },
        std::move(services));
    co_await boundTo(this, std::move(picking));
}

// Asks first, then deletes only the collection. Unlike the other actions, success ends in closing
// the page and not in a reload.
QCoro::Task<> CollectionDetailScreen::confirmDeleteCollection()
{
    if (!detail_ || closing_)
        co_return;
    const QColor muted = paperThemeData(deps_.theme->current()).muted;
    VaskBodyBuilder body = [muted](VaskSheetScope&) -> QWidget* {
        auto* text = new QLabel(u"删除合集不会删除文章本身，仅解除文章与它的关联"_s);
        text->setObjectName(u"collectionDeleteText"_s);
        text->setWordWrap(true);
        AppTheme::setTextColor(text, muted);
        return text;
    };
    VaskSheetOptions options;
    options.title = u"删除合集"_s;
    options.showClose = false;
    options.actions = {VaskAction::closing(u"删除"_s, VaskActionStyle::DangerFilled, true),
                       VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)};
    QCoro::Task<std::optional<bool>> asking = showVaskSheet<bool>(this, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await boundTo(this, std::move(asking));
    // `answer` is an optional, so this one test covers both refusals: false from the cancel button
    // and no value from a sheet closed otherwise. Only a stored true goes on.
    if (answer != true || closing_)
        co_return;
    try {
        QCoro::Task<> deleting = deps_.collections->deleteCollection(collectionId_);
        co_await boundTo(this, std::move(deleting));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(u"delete collection failed ("_s + collectionId_ + u")"_s);
        toast(u"删除失败，请重试"_s);
        co_return;
    }
    // Tells the opener directly and skips changed(), which would first reload a collection that
    // has just been deleted. It runs before requestClose(), while the page is still open.
    if (onChanged_)
        onChanged_();
    requestClose();
}

// Opened from the page's menu and from the button of the empty block; the guard matters for both,
// since the sheet is given the collection's name out of detail_.
QCoro::Task<> CollectionDetailScreen::openAddArticlesSheet()
{
    if (!detail_ || closing_)
        co_return;
    QPointer<CollectionDetailScreen> self(this);
    CollectionAddArticlesServices services{deps_.repository, deps_.collections,
                                           AppTheme::forPaperTheme(deps_.theme->current())};
    QCoro::Task<> adding = showCollectionAddArticlesSheet(
        this, collectionId_, detail_->collection.name,
        [self] {
            if (self)
                self->changed();
        },
        std::move(services));
    co_await boundTo(this, std::move(adding));
}

// Takes the article by value: a reload while the menu is open deletes the card it came from. There
// is no test of detail_, because the article alone fills the menu.
QCoro::Task<> CollectionDetailScreen::showArticleMenu(Article article)
{
    if (closing_)
        co_return;
    // Decides the label and icon of the status row, which name the state the click leads to: a
    // read article offers to be marked unread.
    const bool read = article.status == ArticleStatus::Read;
    VaskBodyBuilder body = detailMenuBody(
        {
            {int(CollectionArticleMenuRow::removeFromCollection), LineIcon::FolderMove, u"移出本合集"_s},
            {int(CollectionArticleMenuRow::otherCollections), LineIcon::FolderNew, u"加入其他合集"_s},
            {int(CollectionArticleMenuRow::status), read ? LineIcon::Unread : LineIcon::CloudDone,
             read ? u"标为未读"_s : u"标为已读"_s},
            {int(CollectionArticleMenuRow::star), LineIcon::Star, article.starred ? u"取消标星"_s : u"标星"_s,
             article.starred},
            {int(CollectionArticleMenuRow::remove), LineIcon::Bin, u"删除文章"_s, false, true},
        },
        paperThemeData(deps_.theme->current()));
    VaskSheetOptions options;
    options.title = article.title;
    // Keeps a long article title from pushing the rows down.
    options.titleMaxLines = 1;
    options.showClose = false;
    QCoro::Task<std::optional<int>> asking = showVaskSheet<int>(this, std::move(body), std::move(options));
    const std::optional<int> chosen = co_await boundTo(this, std::move(asking));
    if (!chosen || closing_)
        co_return;
    // An ordinary lambda called on the spot, with no co_await of its own, so capturing by
    // reference is fine: it has returned its task before `article` or `chosen` can go away.
    // Exactly one branch runs, so `article` is moved once.
    QCoro::Task<> running = [&]() -> QCoro::Task<> {
        switch (CollectionArticleMenuRow(*chosen)) {
        case CollectionArticleMenuRow::removeFromCollection:
            return removeArticle(std::move(article));
        case CollectionArticleMenuRow::otherCollections: {
            QPointer<CollectionDetailScreen> self(this);
            return showCollectionMembershipSheet(
                this, std::move(article),
                [self] {
                    if (self)
                        self->changed();
                },
                {deps_.collections, deps_.toast, AppTheme::forPaperTheme(deps_.theme->current())});
        }
        case CollectionArticleMenuRow::status:
            return toggleStatus(std::move(article));
        case CollectionArticleMenuRow::star:
            return toggleStar(std::move(article));
        case CollectionArticleMenuRow::remove:
            // Leaves the switch for the return below it, which also gives the lambda a result for
            // a number outside the enum.
            break;
        }
        return confirmDeleteArticle(std::move(article));
    }();
    // Also covers the membership sheet, the one branch that is not a method of this page.
    co_await boundTo(this, std::move(running));
}

QCoro::Task<> CollectionDetailScreen::openArticle(Article article)
{
    // A bare link has nothing to read here.
    if (!article.contentPath || closing_)
        co_return;
    UnifiedLog::behavior(u"article_open"_s, {.input = nlohmann::ordered_json{{"id", article.id.toStdString()},
                                                                             {"source", "collection"}}});
    // openReader is the one dependency that check() does not demand, so it is tested here before
    // the call.
    if (!deps_.openReader) {
        toast(u"阅读器即将推出"_s);
        co_return;
    }
    QCoro::Task<> reading = deps_.openReader(this, std::move(article));
    co_await boundTo(this, std::move(reading));
    // The page may have begun to close while the reader was open; then there is nothing left to
    // refresh.
    if (closing_)
        co_return;
    // Once at once for what the reader changed, and once more for what it wrote while closing.
    changed();
    // Having `this` as context drops the timer if the page is destroyed first; changed() itself
    // ignores a page that is closing.
    QTimer::singleShot(kReloadAfterReaderMs, this, [this] { changed(); });
}

// Takes away only the link between the article and this collection; the article stays in the
// library.
QCoro::Task<> CollectionDetailScreen::removeArticle(Article article)
{
    try {
        QCoro::Task<> removing = deps_.collections->removeFromCollection(article.id, collectionId_);
        co_await boundTo(this, std::move(removing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(u"remove from collection failed ("_s + article.id + u")"_s);
        toast(u"操作失败，请重试"_s);
        co_return;
    }
    toast(u"已移出合集"_s);
    changed();
}

QCoro::Task<> CollectionDetailScreen::toggleStatus(Article article)
{
    // Worked out from the article as the menu showed it, so the click does what the row's label
    // said even if the stored status has changed since.
    const ArticleStatus status = toggledReadStatus(article.status);
    try {
        QCoro::Task<> writing = deps_.repository->updateStatus(article.id, status);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(u"mark status failed ("_s + article.id + u")"_s);
        toast(u"操作失败，请重试"_s);
        co_return;
    }
    changed();
}

QCoro::Task<> CollectionDetailScreen::toggleStar(Article article)
{
    try {
        // The repository does the flipping itself, so no target state is passed. Its bool is
        // ignored, as the reload in changed() brings the stored state.
        QCoro::Task<bool> writing = deps_.repository->toggleStar(article.id);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(u"toggle star failed ("_s + article.id + u")"_s);
        toast(u"操作失败，请重试"_s);
        co_return;
    }
    changed();
}

// One sheet decides between three outcomes: cancel, the recycle bin, or deletion for good.
QCoro::Task<> CollectionDetailScreen::confirmDeleteArticle(Article article)
{
    // The dereference relies on check(), which refuses a page without an annotation store.
    QCoro::Task<ArticleDeleteDecision> asking = showArticleDeleteSheet(
        this, article, *deps_.annotationStore,
        {.fillColor = std::nullopt, .themeOverride = AppTheme::forPaperTheme(deps_.theme->current())});
    const ArticleDeleteDecision decision = co_await boundTo(this, std::move(asking));
    if (decision == ArticleDeleteDecision::cancel || closing_)
        co_return;
    try {
        // Cancel has already returned, so the else branch is the permanent deletion. The two go to
        // different services: the repository for the bin, the recycle bin for the purge.
        if (decision == ArticleDeleteDecision::recycle) {
            QCoro::Task<> deleting = deps_.repository->deleteArticle(article.id);
            co_await boundTo(this, std::move(deleting));
        } else {
            QCoro::Task<> purging = deps_.recycleBin->purge(article.id);
            co_await boundTo(this, std::move(purging));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(u"delete article failed ("_s + article.id + u")"_s);
        toast(u"删除失败，请重试"_s);
        co_return;
    }
    // Chosen by the same decision, so the toast names what was really done.
    toast(decision == ArticleDeleteDecision::recycle ? u"已移入回收站"_s : u"已彻底删除"_s);
    changed();
}
