/*
 * Keeps three views of the reader's highlights in step: the list in memory, the page and the
 * annotation store. A change shows in the list and a host rebuild before the store has answered,
 * and page scripts carry it to the page. Every store write gets its AnnotationEdit from edit(),
 * which bundles the toast, the undo offer and the call that shows the stored state after a
 * failure. restyle() goes through mutate(), while deleting, restoring and adding a query anchor
 * each change the list themselves.
 */
#include "app/features/reader/selection/reader_highlights.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/ui/app_toast.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using HighlightScriptJson = nlohmann::ordered_json;

namespace {

const QString kHighlightsTag = u"Reader"_s;

} // namespace

ReaderHighlights::ReaderHighlights(ReaderHost& host, QList<Highlight> initial, ReaderHighlightsWork work)
    : host_(host)
    , work_(std::move(work))
    , list_(std::move(initial))
{}

std::optional<Highlight> ReaderHighlights::byId(const QString& highlightId) const
{
    // Returns a copy, so a later change to the list does not reach what the caller holds.
    for (const Highlight& highlight : list_) {
        if (highlight.id == highlightId)
            return highlight;
    }
    return std::nullopt;
}

void ReaderHighlights::put(const Highlight& highlight)
{
    bool shown = false;
    for (Highlight& entry : list_) {
        if (entry.id == highlight.id) {
            entry = highlight;
            shown = true;
        }
    }
    if (!shown)
        list_.prepend(highlight);
}

HighlightStamp ReaderHighlights::stamp(const QString& newId) const
{
    // Read at the moment of the call: the position, the time and whether the translation is
    // showing all describe the reader as it is now, not as it was when the text was selected.
    return {.articleId = host_.currentArticle().id,
            .newId = newId,
            .percentage = host_.progress().progress(),
            .now = host_.services().clock->now(),
            .showingTranslation = host_.preparedPage().translation.showingTranslation};
}

QCoro::Task<bool> ReaderHighlights::mutate(QString highlightId,
                                           std::function<std::optional<Highlight>(const Highlight&)> change,
                                           std::optional<AnnotationUndo> undo)
{
    const QWidget* owner = &host_.hostWidget();
    const auto entry = std::find_if(list_.begin(), list_.end(),
                                    [&](const Highlight& highlight) { return highlight.id == highlightId; });
    // An unknown id and a declined change both give true, since there was nothing to store. A
    // caller therefore cannot take true as proof that something was written.
    if (entry == list_.end())
        co_return true;
    const std::optional<Highlight> changed = change(*entry);
    if (!changed)
        co_return true;
    // A copy of its own, so the steps after the rebuild depend neither on the iterator nor on the
    // list, which may change during the wait.
    const Highlight next = *changed;
    *entry = next;
    host_.rebuild();
    pushToPage(next);
    AnnotationEdit annotationEdit = edit(u"update highlight"_s);
    annotationEdit.undo = std::move(undo);
    QCoro::Task<bool> updating =
        host_.services().annotations->updateHighlight(next, std::move(annotationEdit));
    const bool stored = co_await boundTo(owner, std::move(updating));
    co_return stored;
}

QCoro::Task<> ReaderHighlights::restyle(QString highlightId, HighlightType type, HighlightColor color)
{
    QCoro::Task<bool> changing =
        mutate(highlightId, [type, color](const Highlight& highlight) -> std::optional<Highlight> {
            // A query anchor is created straight and red. Choosing exactly that style for it must
            // still count as a change, because its origin turns from Query to Manual.
            const bool query = highlight.origin == HighlightOrigin::Query;
            // The same style again on an ordinary highlight changes nothing.
            if (highlight.type == type && highlight.color == color && !query)
                return std::nullopt;
            HighlightChanges changes{.type = type, .color = color};
            if (query)
                changes.origin = HighlightOrigin::Manual;
            return highlight.copyWith(changes);
        });
    // The result is dropped: a refused write has already been handled through the edit that
    // mutate() built.
    co_await std::move(changing);
}

QCoro::Task<> ReaderHighlights::deleteWithUndo(Highlight highlight)
{
    const QWidget* owner = &host_.hostWidget();
    const QString id = highlight.id;
    list_.removeIf([&](const Highlight& entry) { return entry.id == id; });
    host_.rebuild();
    host_.runPageScript(readerScriptCall(u"removeHighlight", HighlightScriptJson::array({utf8(id)})));
    host_.runPageScript(u"window.clearSelection();"_s);
    AnnotationEdit removal = edit(u"remove highlight"_s);
    // The callback keeps a full copy of the highlight, as the list no longer has one to restore
    // from. It is a plain function that cannot await, so it starts undoDelete() detached. It also
    // holds this object's pointer, so it may run only while the object exists.
    removal.undo = AnnotationUndo{.text = deletedHighlightMessage(highlight), .restore = [this, highlight] {
                                      startDetached(undoDelete(highlight), kHighlightsTag);
                                  }};
    QCoro::Task<bool> removing = host_.services().annotations->removeHighlight(id, std::move(removal));
    co_await boundTo(owner, std::move(removing));
}

QCoro::Task<> ReaderHighlights::undoDelete(Highlight highlight)
{
    const QWidget* owner = &host_.hostWidget();
    // The highlight returns to the front of the list, wherever it stood before.
    list_.prepend(highlight);
    host_.rebuild();
    QCoro::Task<bool> adding = host_.services().annotations->addHighlight(
        host_.currentArticle().id, highlight, edit(u"restore highlight"_s));
    // Unlike the other writes, this one reaches the page only after the store has accepted it, and
    // not once the host is closing.
    if (!co_await boundTo(owner, std::move(adding)) || host_.closing())
        co_return;
    pushToPage(highlight);
}

std::optional<Highlight> ReaderHighlights::anchorFor(const SelectionData& selection) const
{
    return findAnchorForSelection(list_, selection, host_.preparedPage().translation.showingTranslation);
}

QCoro::Task<std::optional<QString>> ReaderHighlights::ensureQueryAnchor(SelectionData selection)
{
    const QWidget* owner = &host_.hostWidget();
    // An existing highlight on the passage is reused whatever its origin, so nothing is written in
    // that case.
    if (const std::optional<Highlight> found = anchorFor(selection)) {
        const QString id = found->id;
        co_return id;
    }
    const Highlight anchor =
        queryAnchorFor(selection, stamp(host_.services().annotationStore->newHighlightId()));
    // In the list before the store is awaited, so a second request for the passage finds it.
    list_.prepend(anchor);
    host_.rebuild();
    pushToPage(anchor);
    QCoro::Task<bool> adding = host_.services().annotations->addHighlight(host_.currentArticle().id, anchor,
                                                                          edit(u"add query anchor"_s));
    // The new entry is not taken out here. After a failure that is left to showStored, which
    // edit() passes along as afterFailure.
    if (!co_await boundTo(owner, std::move(adding)))
        co_return std::nullopt;
    const QString id = anchor.id;
    co_return id;
}

void ReaderHighlights::pushToPage(const Highlight& highlight)
{
    // The object is const, and nlohmann's const operator[] does not add a missing key, so
    // highlightToKernelJson() must supply each key read below. The values are passed by position,
    // which makes their order part of the call.
    const nlohmann::ordered_json kernel = highlightToKernelJson(highlight, host_.services().clock->now());
    host_.runPageScript(readerScriptCall(
        u"addHighlight",
        HighlightScriptJson::array({kernel["id"], kernel["type"], kernel["color"], kernel["startPos"],
                                    kernel["endPos"], kernel["note"], kernel["text"], kernel["prefix"],
                                    kernel["suffix"], kernel["origin"]})));
    // The thoughts go in a call of their own, after the one that adds the highlight they belong
    // to.
    pushNotesToPage(highlight);
}

void ReaderHighlights::pushNotesToPage(const Highlight& highlight)
{
    const nlohmann::ordered_json kernel = highlightToKernelJson(highlight, host_.services().clock->now());
    host_.runPageScript(
        readerScriptCall(u"setHighlightNotes", HighlightScriptJson::array({kernel["id"], kernel["notes"]})));
}

AnnotationEdit ReaderHighlights::edit(const QString& operation)
{
    QWidget* screen = &host_.hostWidget();
    // The toast and showing callbacks use this object when they are called, not when the edit is
    // built, so showing gives the host's state at that later moment.
    AnnotationEditSite site{
        .owner = screen,
        .logTag = kHighlightsTag,
        .toast = [this, screen](const QString& text) { host_.services().toast->show(screen, text); },
        .showing = [this] { return !host_.closing(); },
        .offerUndo = work_.offerUndo,
        // What the reader shows went ahead of the store: it shows the stored state again.
        .afterFailure = work_.showStored,
    };
    // The reader held the highlight it changed: one no longer stored is a failed write.
    return {.site = std::move(site),
            .operation = operation,
            .subject = host_.currentArticle().id,
            .goneIsFailure = true};
}
