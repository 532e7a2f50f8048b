// The reader's selection: the page's selections and the bubble over them, storing and restyling
// highlights from them, deleting the highlight one stands for, and copying and sharing the passage.

#include "app/features/reader/selection/reader_selection_controller.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectionControlTag = u"Reader"_s;

// A stored highlight's id is of no use to the bubble that asked.
QCoro::Task<> withoutResult(QCoro::Task<std::optional<QString>> task)
{
    co_await std::move(task);
}

} // namespace

ReaderSelectionController::ReaderSelectionController(ReaderHost& host, ReaderSelectionWork work)
    : host_(host)
    , work_(std::move(work))
{
    ReaderSelectionBubbleActions actions{
        .applyStyle =
            [this](HighlightType type, HighlightColor color) {
                // The selection is kept open so that the bubble can go on to offer the style strip
                // for the new highlight.
                startDetached(withoutResult(applyHighlightFromSelection(type, color, true)),
                              kSelectionControlTag);
            },
        .deleteHighlight = [this] { deleteCurrentHighlight(); },
        .writeNote = [this] { work_.writeNote(); },
        .share = [this] { shareSelectionQuote(); },
        .copy = [this] { copySelectedText(); },
        .aiExplain = [this] { work_.aiExplain(); },
        .handleDragStart =
            [this](const QString& which) {
                host_.runPageScript(
                    readerScriptCall(u"startHandleDrag", nlohmann::ordered_json::array({utf8(which)})));
            },
        .handleDragUpdate = [this](QPointF global) { sendHandleDrag(u"updateHandleDrag"_s, global); },
        .handleDragEnd = [this](QPointF global) { sendHandleDrag(u"endHandleDrag"_s, global); },
    };
    // Parented to the host's widget, and hidden until showLayer finds something to show.
    bubble_ = new ReaderSelectionBubble(std::move(actions), &host_.hostWidget());
    bubble_->hide();
}

// As a child of the host's widget the bubble could outlive this object, with callbacks that still
// hold its pointer.
ReaderSelectionController::~ReaderSelectionController()
{
    // The bubble's actions reach this object; it goes first.
    delete bubble_;
}

// The next live selection starts in this style, since handleSelection passes both values on.
void ReaderSelectionController::rememberStyle(HighlightType type, HighlightColor color)
{
    lastHighlightType_ = type;
    lastHighlightColor_ = color;
}

void ReaderSelectionController::showLayer(bool noteSheetOpen)
{
    // All four conditions must hold, and selection_ is tested first because setData dereferences
    // it.
    const bool shown =
        selection_ && !noteSheetOpen && !host_.progress().bubbleHiddenByScroll() && host_.pageShown();
    // Laid out before it becomes visible, so it does not flash at its former place. While hidden
    // it keeps the data it last had.
    if (shown)
        bubble_->setData(*selection_, host_.effectiveOptions());
    bubble_->setVisible(shown);
}

void ReaderSelectionController::placeLayer(const QRect& whole)
{
    // Must cover the same area as the page view, because the bubble uses the page's coordinates as
    // its own. A changed size also lays it out again.
    bubble_->setGeometry(whole);
    bubble_->raise();
}

// The page reads handle positions in its own viewport, which is the page view's area wherever the
// reader sits in its window.
void ReaderSelectionController::sendHandleDrag(const QString& function, QPointF global)
{
    QWidget* pageView = host_.pageView();
    if (!pageView)
        return;
    const QPointF onPage = pageView->mapFromGlobal(global);
    host_.runPageScript(readerScriptCall(function, nlohmann::ordered_json::array({onPage.x(), onPage.y()})));
}

// --- page messages ---------------------------------------------------------------------------

void ReaderSelectionController::handleSelection(const ReaderSelectionMessage& message)
{
    if (host_.closing())
        return;
    std::optional<SelectionData> selection =
        selectionFromMessage(message, lastHighlightType_, lastHighlightColor_);
    // Blank text or no rectangle: a selection already shown stays.
    if (!selection)
        return;
    // Reset before the rebuild, as showLayer asks the same tracker whether scrolling has hidden
    // the bubble.
    host_.progress().resetSelectionScroll();
    selection_ = std::move(selection);
    host_.rebuild();
    // Logs the length of the passage, not its text.
    UnifiedLog::behavior(u"reader_selection"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.currentArticle().id)},
                                                          {"len", selection_->text.size()}}});
}

void ReaderSelectionController::handleSelectionRect(const ReaderSelectionRectMessage& message)
{
    // Measurements matter only while scrolling has hidden the bubble; an answer that arrives after
    // the selection was dismissed is ignored.
    if (host_.closing() || !selection_ || !host_.progress().bubbleHiddenByScroll())
        return;
    if (!message.exists) {
        UnifiedLog::warn(kSelectionControlTag,
                         u"selectionRect: kernel selection missing, dropping stale state"_s);
        // The bubble stays hidden until the next selection.
        selection_.reset();
        host_.rebuild();
        return;
    }
    // The selection still exists but is out of view: it is kept, and the bubble stays hidden until
    // a later measurement finds it visible.
    if (!message.visible || !message.rect)
        return;
    host_.progress().selectionRemeasured();
    selection_ = remeasuredSelection(*selection_, message);
    host_.rebuild();
}

// --- the selection ---------------------------------------------------------------------------

void ReaderSelectionController::dismiss()
{
    // Ends the selection on both sides, here and in the page. It resets selection_, so callers
    // copy what they need from it first.
    host_.progress().resetSelectionScroll();
    selection_.reset();
    host_.rebuild();
    host_.runPageScript(u"window.clearSelection();"_s);
}

// Drops the state only: unlike dismiss it neither rebuilds nor touches the page's selection.
void ReaderSelectionController::forget()
{
    host_.progress().resetSelectionScroll();
    selection_.reset();
}

void ReaderSelectionController::restore(SelectionData selection)
{
    selection_ = std::move(selection);
    host_.rebuild();
}

// Stores the selection as a highlight, or restyles the one it stands for. Memory, bubble and page
// are updated first and the store is awaited last, so the user sees the result without waiting for
// the write. Yields the highlight's id, or nothing when there is no selection or the store reports
// failure.
QCoro::Task<std::optional<QString>>
ReaderSelectionController::applyHighlightFromSelection(HighlightType type, HighlightColor color,
                                                       bool keepSelectionOpen)
{
    if (!selection_)
        co_return std::nullopt;
    rememberStyle(type, color);
    // A copy, because selection_ is replaced or reset below while the old values are still needed.
    const SelectionData old = *selection_;
    // When the id is set but no such highlight is known, this stays empty and the passage takes
    // the add route below.
    const std::optional<Highlight> existing =
        old.highlightId ? host_.highlights().byId(*old.highlightId) : std::optional<Highlight>();
    const QString newId = old.highlightId ? QString() : host_.services().annotationStore->newHighlightId();
    const Highlight highlight =
        highlightFromSelection(old, existing, type, color, host_.highlights().stamp(newId));

    host_.highlights().put(highlight);
    if (keepSelectionOpen) {
        SelectionData stored = old;
        // With the id recorded, the next style change updates this highlight instead of adding
        // another: tapping 划线 and then a colour gives one add and one restyle.
        stored.highlightId = highlight.id;
        stored.pageSelectionCleared = true;
        stored.type = type;
        stored.color = color;
        stored.notes = highlight.notes;
        stored.mode = SelectionMenuMode::HighlightStyle;
        selection_ = std::move(stored);
    } else {
        selection_.reset();
    }
    host_.rebuild();
    // Runs for the first store only; a restyle finds the flag already set.
    if (!old.pageSelectionCleared)
        host_.runPageScript(u"window.clearSelection();"_s);
    host_.highlights().pushToPage(highlight);

    // Taken before the wait, since the reader may have moved to another article by the time it
    // ends.
    const QString articleId = host_.currentArticle().id;
    AnnotationEdit edit = host_.highlights().edit(existing ? u"restyle highlight"_s : u"add highlight"_s);
    AnnotationEditor& annotations = *host_.services().annotations;
    QCoro::Task<bool> storing = existing ? annotations.updateHighlight(highlight, std::move(edit))
                                         : annotations.addHighlight(articleId, highlight, std::move(edit));
    // Everything after the wait uses locals only, not the members.
    if (!co_await boundTo(this, std::move(storing)))
        co_return std::nullopt;
    UnifiedLog::behavior(u"reader_highlight_apply"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(articleId)},
                                                          {"highlightId", utf8(highlight.id)},
                                                          {"type", utf8(highlightTypeName(type))},
                                                          {"color", utf8(highlightColorName(color))},
                                                          {"isNew", !existing}}});
    const QString id = highlight.id;
    co_return id;
}

void ReaderSelectionController::deleteCurrentHighlight()
{
    if (!selection_)
        return;
    // Looked up before dismiss, which clears the id it depends on.
    const std::optional<Highlight> highlight =
        selection_->highlightId ? host_.highlights().byId(*selection_->highlightId) : std::nullopt;
    dismiss();
    // If the highlight is not known, closing the bubble is all that happens.
    if (highlight)
        startDetached(work_.deleteHighlightWithUndo(*highlight), kSelectionControlTag);
}

// --- copy and share --------------------------------------------------------------------------

void ReaderSelectionController::copySelectedText()
{
    if (!selection_)
        return;
    // Copied out because dismiss resets the selection; the toast appears even if there was no
    // clipboard to write to.
    const QString text = selection_->text;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    dismiss();
    host_.services().toast->show(&host_.hostWidget(), u"已复制到剪贴板"_s);
}

void ReaderSelectionController::shareSelectionQuote()
{
    if (!selection_)
        return;
    // Built while the selection still exists; the bubble is closed before sharing starts.
    const QString text = quoteWithTitle(selection_->text, host_.currentArticle().title);
    dismiss();
    work_.shareText(text);
}
