/*
 * Runs the create, rename, delete and drop actions on collections as coroutines. The first three
 * ask the user before writing, while a drop writes straight away; each then reports the outcome in
 * a toast and refreshes the workspace if the write succeeded. The workspace state can be destroyed
 * during any wait, so every flow holds it through a QPointer and tests that after each co_await
 * before using it again. A failed write is logged and ends the flow without a reload.
 */
#include "app/features/desktop/workspace/desktop_collection_flows.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/desktop/workspace/desktop_collection_edit_dialog.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/collection_store.h"
#include "app/ui/confirm_dialog.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kCollectionFlowTag = u"DesktopWorkspace"_s;
const QString kWriteFailed = u"操作失败，请重试"_s;

// The reload a flow ends on; a workspace gone by then needs none.
QCoro::Task<> reloadAfterCollectionFlow(QPointer<DesktopWorkspaceShellState> state)
{
    if (!state)
        co_return;
    QCoro::Task<> reloading = state->reload();
    co_await std::move(reloading);
}

} // namespace

QCoro::Task<> DesktopCollectionDialogFlows::create(DesktopWorkspaceShellState& state, QWidget* context)
{
    // After the first suspension the reference may dangle, so from here on only this pointer is
    // used.
    QPointer<DesktopWorkspaceShellState> self = &state;
    QCoro::Task<std::optional<DesktopCollectionEdit>> asking =
        askCollectionEdit(context, DesktopCollectionEditTexts::forCreate());
    const std::optional<DesktopCollectionEdit> edit = co_await std::move(asking);
    // Ends silently when the dialog was cancelled or the workspace went away while it was open;
    // nothing has been written by then.
    if (!edit || !self)
        co_return;
    CollectionStore& collections = *self->deps().collections;
    try {
        QCoro::Task<Collection> creating = collections.createCollection(edit->name, edit->description);
        // The stored collection is needed for its id, which the selection below uses to open the
        // new entry. This flow ends on that selection and does not call the reload helper.
        const Collection created = co_await std::move(creating);
        if (!self)
            co_return;
        self->showToast(u"已创建合集「"_s + created.name + u"」"_s);
        self->selectSection(DesktopNavSection::collection(created.id));
    } catch (...) {
        logCaught(kCollectionFlowTag, u"create collection failed"_s);
        if (self)
            self->showToast(u"新建合集失败，请重试"_s);
    }
}

// The collection is taken by value, so the coroutine keeps its own copy even if the list it came
// from is rebuilt while the dialog is open.
QCoro::Task<> DesktopCollectionDialogFlows::rename(DesktopWorkspaceShellState& state, QWidget* context,
                                                   Collection collection)
{
    QPointer<DesktopWorkspaceShellState> self = &state;
    QCoro::Task<std::optional<DesktopCollectionEdit>> asking = askCollectionEdit(
        context, DesktopCollectionEditTexts::forRename(collection.name, collection.description));
    const std::optional<DesktopCollectionEdit> edit = co_await std::move(asking);
    if (!edit || !self)
        co_return;
    CollectionStore& collections = *self->deps().collections;
    try {
        QCoro::Task<> renaming = collections.renameCollection(collection.id, edit->name, edit->description);
        co_await std::move(renaming);
    } catch (...) {
        logCaught(kCollectionFlowTag, u"rename collection failed"_s);
        if (self)
            self->showToast(u"更新合集失败，请重试"_s);
        // Leaves before the success toast and the reload, which belong to a completed write only.
        co_return;
    }
    if (!self)
        co_return;
    // Shows the name just entered, as the local collection copy still carries the old one.
    self->showToast(u"已更新合集「"_s + edit->name + u"」"_s);
    QCoro::Task<> reloading = reloadAfterCollectionFlow(self);
    co_await std::move(reloading);
}

QCoro::Task<> DesktopCollectionDialogFlows::remove(DesktopWorkspaceShellState& state, QWidget* context,
                                                   Collection collection)
{
    QPointer<DesktopWorkspaceShellState> self = &state;
    QCoro::Task<bool> confirming =
        confirmDestructiveAction(context, u"删除合集「"_s + collection.name + u"」？"_s,
                                 u"仅删除合集本身并解绑关系，里面的文章与划线都会完整保留。"_s);
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self)
        co_return;
    CollectionStore& collections = *self->deps().collections;
    try {
        QCoro::Task<> deleting = collections.deleteCollection(collection.id);
        co_await std::move(deleting);
    } catch (...) {
        // A write the user started: said, not only logged.
        logCaught(kCollectionFlowTag, u"delete collection failed"_s);
        if (self)
            self->showToast(kWriteFailed);
        co_return;
    }
    if (!self)
        co_return;
    // If the deleted collection is the one on display, the workspace moves to the full list before
    // the reload starts, so it no longer points at a removed id. Any other section stays selected.
    if (self->section() == DesktopNavSection::collection(collection.id))
        self->setSectionQuietly(DesktopNavSection::all);
    self->showToast(u"已删除合集「"_s + collection.name + u"」"_s);
    QCoro::Task<> reloading = reloadAfterCollectionFlow(self);
    co_await std::move(reloading);
}

QCoro::Task<> DesktopCollectionDialogFlows::drop(DesktopWorkspaceShellState& state, QWidget*,
                                                 QList<Article> articles, Collection collection)
{
    // Without articles there is no write, no log entry and no toast; it also guarantees that
    // first() below has an element.
    if (articles.isEmpty())
        co_return;
    QPointer<DesktopWorkspaceShellState> self = &state;
    // The reference can still be used directly here, because nothing has been awaited yet.
    CollectionStore& collections = *state.deps().collections;
    // Collected once in drop order, then used for both the store call and the log entry.
    QStringList ids;
    for (const Article& article : std::as_const(articles))
        ids.append(article.id);
    try {
        QCoro::Task<> adding = collections.addAllToCollection(ids, collection.id);
        co_await std::move(adding);
    } catch (...) {
        logCaught(kCollectionFlowTag, u"drop on collection failed"_s);
        if (self)
            self->showToast(kWriteFailed);
        co_return;
    }
    if (!self)
        co_return;
    // Logged only after the write succeeded. One article "a" dropped on "c" gives
    // {"articleId":"a","collectionId":"c"}; two give {"articleIds":["a","b"],"collectionId":"c"},
    // so a reader of the log has to handle both keys.
    nlohmann::ordered_json input;
    if (articles.size() == 1) {
        input["articleId"] = ids.first().toStdString();
    } else {
        input["articleIds"] = nlohmann::ordered_json::array();
        for (const QString& id : std::as_const(ids))
            input["articleIds"].push_back(id.toStdString());
    }
    input["collectionId"] = collection.id.toStdString();
    UnifiedLog::behavior(u"desktop_drag_to_collection"_s, {.input = std::move(input)});
    // One article is named by its title, several by their number: "已将《T》加入「C」" for one titled T,
    // "已将 3 篇文章加入「C」" for three.
    const QString what = articles.size() == 1
                             ? QString(u"《"_s + articles.first().title + u"》"_s)
                             : QString(u" "_s + QString::number(articles.size()) + u" 篇文章"_s);
    self->showToast(u"已将"_s + what + u"加入「"_s + collection.name + u"」"_s);
    // The toast comes first, so the user sees the result without waiting for the reload to finish.
    QCoro::Task<> reloading = reloadAfterCollectionFlow(self);
    co_await std::move(reloading);
}
