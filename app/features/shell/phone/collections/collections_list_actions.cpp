// The sheets of the collections tab: the view style, the action menu, create, edit and delete.

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "app/features/shell/phone/collections/collections_list_screen.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Travels through the sheet as an int and is cast back in showActionMenu, so both ends must use
// these enumerators.
enum class CollectionMenuRow { edit, cover, remove };

// The yes/no sheet before a collection is deleted; closing it any other way is a no.
QCoro::Task<bool> confirmCollectionDelete(QWidget* context)
{
    VaskBodyBuilder body = [](VaskSheetScope&) -> QWidget* {
        auto* label = new QLabel(
            u"删除合集只会解除文章与合集的归属，合集内的文章本身完整保留，不会被移入回收站或删除。"_s);
        label->setWordWrap(true);
        label->setFont(AppTheme::font(14));
        AppTheme::setRole(label, WidgetRole::muted);
        return label;
    };
    VaskSheetOptions options{
        .title = u"删除合集"_s,
        .showClose = false,
        .actions = {VaskAction::closing(u"删除合集"_s, VaskActionStyle::DangerFilled, true),
                    VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    // Three outcomes arrive here: true from the delete button, false from cancel, and no value
    // when the sheet is closed without either. The last two both become false, so deletion needs
    // an explicit yes.
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace

// Shared wrapper for the store writes of this screen: true once the write has finished, false
// after a failure was logged and shown as a toast. Callers therefore only handle success and must
// not report the error again. Only exceptions derived from std::exception are turned into false;
// others pass on to the caller.
QCoro::Task<bool> CollectionsListScreen::attempt(QCoro::Task<> writing, QString failureToast,
                                                 QString failureLog)
{
    try {
        co_await boundTo(this, std::move(writing));
    } catch (const std::exception&) {
        // Called inside the handler, while the exception is still the current one.
        logCaught(u"CollectionsListScreen"_s, failureLog);
        showToast(failureToast);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> CollectionsListScreen::openViewStyleSheet()
{
    QCoro::Task<std::optional<CollectionViewStyle>> choosing =
        showCollectionViewStyleSheet(this, style_, AppTheme::forPaperTheme(deps_.theme->current()));
    const std::optional<CollectionViewStyle> chosen = co_await boundTo(this, std::move(choosing));
    // Dismissing the sheet leaves the present style untouched.
    if (chosen)
        setViewStyle(*chosen);
}

// Takes the overview by value, since the coroutine goes on using it after the caller's statement
// has ended. The menu only reports which row was chosen; the matching action starts after the
// sheet has returned its answer.
QCoro::Task<> CollectionsListScreen::showActionMenu(CollectionOverview overview)
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(deps_.theme->current()).roles();
    VaskBodyBuilder body = [roles](VaskSheetScope& scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(0);
        // This helper may capture by reference because it runs only while the body is being built.
        // The click handler outlives it, so that one copies row and keeps just the reference to
        // scope.
        const auto add = [&](CollectionMenuRow row, QIcon icon, const QString& label, bool danger) {
            layout->addWidget(new VaskMenuRow(
                std::move(icon), label, std::nullopt, [&scope, row] { scope.close(int(row)); }, danger,
                column));
        };
        add(CollectionMenuRow::edit, lineIcon(LineIcon::Edit, roles.text, 22), u"编辑合集信息"_s, false);
        add(CollectionMenuRow::cover, lineIcon(LineIcon::PhotoLibrary, roles.text, 22), u"设置合集封面"_s,
            false);
        auto* divider = new QFrame(column);
        divider->setFixedHeight(1);
        divider->setStyleSheet(u"QFrame { background: %1; border: none; }"_s.arg(roles.border.name()));
        layout->addWidget(divider);
        add(CollectionMenuRow::remove, lineIcon(LineIcon::Bin, roles.error, 22), u"删除合集"_s, true);
        return column;
    };
    VaskSheetOptions options;
    // Copied before the overview is moved into the edit or delete step below.
    options.title = overview.collection.name;
    options.titleMaxLines = 1;
    options.showClose = false;
    QCoro::Task<std::optional<int>> asking = showVaskSheet<int>(this, std::move(body), std::move(options));
    const std::optional<int> chosen = co_await boundTo(this, std::move(asking));
    // Tested as an optional and not as a number, because the edit row is 0: a choice of edit holds
    // 0, a dismissed menu holds nothing.
    if (!chosen)
        co_return;
    switch (CollectionMenuRow(*chosen)) {
    case CollectionMenuRow::edit: {
        QCoro::Task<> editing = editCollection(std::move(overview));
        co_await std::move(editing);
        co_return;
    }
    case CollectionMenuRow::cover:
        // Unlike the other two rows this is a plain call, so the menu's task finishes without
        // waiting on anything further.
        setCollectionCover(overview);
        co_return;
    case CollectionMenuRow::remove: {
        QCoro::Task<> deleting = confirmDeleteCollection(std::move(overview));
        co_await std::move(deleting);
        co_return;
    }
    }
}

QCoro::Task<> CollectionsListScreen::openCreateSheet()
{
    QCoro::Task<std::optional<CollectionEditResult>> asking = showCollectionEditSheet(
        this, u"新建合集"_s, {}, {}, false, AppTheme::forPaperTheme(deps_.theme->current()));
    const std::optional<CollectionEditResult> result = co_await boundTo(this, std::move(asking));
    if (!result)
        co_return;
    // Adapts createCollection, which yields the new Collection, to the result-less task that
    // attempt takes. The store and the result are parameters and not captures: parameters are
    // copied into the coroutine frame, while captures would live in the lambda object, which the
    // coroutine does not keep alive.
    auto creating = [](CollectionStore* collections, CollectionEditResult result) -> QCoro::Task<> {
        QCoro::Task<Collection> writing = collections->createCollection(result.name, result.description);
        co_await std::move(writing);
    };
    QCoro::Task<bool> trying = attempt(creating(deps_.collections, *result), u"新建合集失败，请重试"_s,
                                       u"create collection failed"_s);
    // The change is announced only after a successful write, so a failed one leaves the list as it
    // was.
    if (co_await std::move(trying))
        notifyChanged();
}

QCoro::Task<> CollectionsListScreen::editCollection(CollectionOverview overview)
{
    // A reference into the by-value parameter, which lives in the coroutine frame, so it stays
    // valid across the awaits below.
    const Collection& collection = overview.collection;
    QCoro::Task<std::optional<CollectionEditResult>> asking =
        showCollectionEditSheet(this, u"编辑合集信息"_s, collection.name, collection.description, false,
                                AppTheme::forPaperTheme(deps_.theme->current()));
    const std::optional<CollectionEditResult> result = co_await boundTo(this, std::move(asking));
    if (!result)
        co_return;
    // The id comes from the overview and only the name and description from the sheet, so the edit
    // keeps the collection's identity.
    QCoro::Task<bool> trying =
        attempt(deps_.collections->renameCollection(collection.id, result->name, result->description),
                u"保存失败，请重试"_s, u"rename collection failed"_s);
    if (co_await std::move(trying))
        notifyChanged();
}

QCoro::Task<> CollectionsListScreen::confirmDeleteCollection(CollectionOverview overview)
{
    QCoro::Task<bool> asking = confirmCollectionDelete(this);
    // Bound to the screen at this point because confirmCollectionDelete is a free function that
    // awaits its sheet without any binding of its own.
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    QCoro::Task<bool> trying = attempt(deps_.collections->deleteCollection(overview.collection.id),
                                       u"删除失败，请重试"_s, u"delete collection failed"_s);
    // On failure attempt has already shown its toast, so returning here keeps the success message
    // from following it.
    if (!co_await std::move(trying))
        co_return;
    notifyChanged();
    showToast(u"已删除合集"_s);
}
