// The reader screen's highlights: the list it shows, restyling and deleting them (with undo),
// query anchors for AI conversations, and copying and sharing quotes; the selection itself is the
// selection controller's. Each change goes to the reader's state first, then to the page, then to
// the store; a write that fails is shown, and the reader shows again what is stored.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/share_service.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/reader_kernel_json.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using SelectionScriptJson = nlohmann::ordered_json;

namespace {

const QString kSelectionTag = u"Reader"_s;
constexpr QRgb kReaderAccentDark = 0xFFE06C5A;
constexpr QRgb kReaderAccentLight = 0xFFC33E2B;

} // namespace

// The sheets that work on the selection (a thought, an AI explanation) find it still there; they
// drop it themselves.
void ReaderScreen::openSelectionSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name)
{
    if (slot) {
        slot(*this);
        return;
    }
    UnifiedLog::info(kSelectionTag, name + u" for the selection is not available yet"_s);
}

QColor ReaderScreen::accentColor() const
{
    return QColor::fromRgba(effectiveOptions().skin().isDark() ? kReaderAccentDark : kReaderAccentLight);
}

HighlightStamp ReaderScreen::highlightStamp(const QString& newId) const
{
    return {.articleId = currentArticle().id,
            .newId = newId,
            .percentage = progress_->progress(),
            .now = services_.clock->now(),
            .showingTranslation = prepared_.translation.showingTranslation};
}

// --- page messages ---------------------------------------------------------------------------

void ReaderScreen::onSelection(const ReaderSelectionMessage& message)
{
    selectionControl_->handleSelection(message);
}

void ReaderScreen::onSelectionRect(const ReaderSelectionRectMessage& message)
{
    selectionControl_->handleSelectionRect(message);
}

void ReaderScreen::onHighlightClicked(const QString& id)
{
    if (disposing_)
        return;
    if (id.isEmpty() || !highlightById(id)) {
        UnifiedLog::warn(kSelectionTag, u"highlightClicked: highlight not found in state, id="_s + id);
        return;
    }
    if (sheets_.openNotePanel) {
        sheets_.openNotePanel(*this, id);
        return;
    }
    UnifiedLog::info(kSelectionTag, u"note panel is not available yet"_s);
}

// --- the selection ---------------------------------------------------------------------------

void ReaderScreen::dismissSelection()
{
    selectionControl_->dismiss();
}

const std::optional<SelectionData>& ReaderScreen::selection() const
{
    return selectionControl_->selection();
}

ReaderSelectionBubble* ReaderScreen::selectionBubble() const
{
    return selectionControl_->bubble();
}

bool ReaderScreen::hasSelection() const
{
    return selectionControl_->hasSelection();
}

void ReaderScreen::putHighlight(const Highlight& highlight)
{
    bool shown = false;
    for (Highlight& entry : highlights_) {
        if (entry.id == highlight.id) {
            entry = highlight;
            shown = true;
        }
    }
    if (!shown)
        highlights_.prepend(highlight);
}

std::optional<Highlight> ReaderScreen::highlightById(const QString& highlightId) const
{
    for (const Highlight& highlight : highlights_) {
        if (highlight.id == highlightId)
            return highlight;
    }
    return std::nullopt;
}

QCoro::Task<bool>
ReaderScreen::mutateHighlight(QString highlightId,
                              std::function<std::optional<Highlight>(const Highlight&)> change,
                              std::optional<AnnotationUndo> undo)
{
    const auto entry = std::find_if(highlights_.begin(), highlights_.end(),
                                    [&](const Highlight& highlight) { return highlight.id == highlightId; });
    if (entry == highlights_.end())
        co_return true;
    const std::optional<Highlight> changed = change(*entry);
    if (!changed)
        co_return true;
    const Highlight next = *changed;
    *entry = next;
    rebuild();
    syncHighlightToWebView(next);
    AnnotationEdit edit = annotationEdit(u"update highlight"_s);
    edit.undo = std::move(undo);
    QCoro::Task<bool> updating = services_.annotations->updateHighlight(next, std::move(edit));
    const bool stored = co_await boundTo(this, std::move(updating));
    co_return stored;
}

QCoro::Task<> ReaderScreen::updateStyleOf(QString highlightId, HighlightType type, HighlightColor color)
{
    selectionControl_->rememberStyle(type, color);
    QCoro::Task<bool> changing =
        mutateHighlight(highlightId, [type, color](const Highlight& highlight) -> std::optional<Highlight> {
            const bool query = highlight.origin == HighlightOrigin::Query;
            // The same style again on an ordinary highlight changes nothing.
            if (highlight.type == type && highlight.color == color && !query)
                return std::nullopt;
            HighlightChanges changes{.type = type, .color = color};
            if (query)
                changes.origin = HighlightOrigin::Manual;
            return highlight.copyWith(changes);
        });
    co_await std::move(changing);
}

QCoro::Task<> ReaderScreen::deleteHighlightWithUndo(Highlight highlight)
{
    const QString id = highlight.id;
    highlights_.removeIf([&](const Highlight& entry) { return entry.id == id; });
    rebuild();
    runPageScript(readerScriptCall(u"removeHighlight", SelectionScriptJson::array({utf8(id)})));
    runPageScript(u"window.clearSelection();"_s);
    AnnotationEdit edit = annotationEdit(u"remove highlight"_s);
    edit.undo = AnnotationUndo{.text = deletedHighlightMessage(highlight), .restore = [this, highlight] {
                                   startDetached(undoDelete(highlight), kSelectionTag);
                               }};
    QCoro::Task<bool> removing = services_.annotations->removeHighlight(id, std::move(edit));
    co_await boundTo(this, std::move(removing));
}

QCoro::Task<> ReaderScreen::undoDelete(Highlight highlight)
{
    highlights_.prepend(highlight);
    rebuild();
    QCoro::Task<bool> adding = services_.annotations->addHighlight(currentArticle().id, highlight,
                                                                   annotationEdit(u"restore highlight"_s));
    if (!co_await boundTo(this, std::move(adding)) || disposing_)
        co_return;
    syncHighlightToWebView(highlight);
}

// --- query anchors ---------------------------------------------------------------------------

std::optional<Highlight> ReaderScreen::findAnchorForSelection(const SelectionData& selection) const
{
    return ::findAnchorForSelection(highlights_, selection, prepared_.translation.showingTranslation);
}

QCoro::Task<std::optional<QString>> ReaderScreen::ensureQueryAnchor(SelectionData selection)
{
    if (const std::optional<Highlight> found = findAnchorForSelection(selection)) {
        const QString id = found->id;
        co_return id;
    }
    const Highlight anchor =
        queryAnchorFor(selection, highlightStamp(services_.repository->newHighlightId()));
    // In the list before the store is awaited, so a second request for the passage finds it.
    highlights_.prepend(anchor);
    rebuild();
    syncHighlightToWebView(anchor);
    QCoro::Task<bool> adding = services_.annotations->addHighlight(currentArticle().id, anchor,
                                                                   annotationEdit(u"add query anchor"_s));
    if (!co_await boundTo(this, std::move(adding)))
        co_return std::nullopt;
    const QString id = anchor.id;
    co_return id;
}

// --- copy and share --------------------------------------------------------------------------

void ReaderScreen::copyQuoteText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    services_.toast->show(this, u"已复制原文到剪贴板"_s);
}

void ReaderScreen::shareHighlightQuote(const Highlight& highlight)
{
    shareText(highlightShareText(highlight, currentArticle().title));
}

void ReaderScreen::shareText(const QString& text)
{
    if (!services_.share) {
        UnifiedLog::info(kSelectionTag, u"sharing is not available"_s);
        return;
    }
    startDetached(services_.share->shareText(text), kSelectionTag);
}

// --- page and store --------------------------------------------------------------------------

void ReaderScreen::syncHighlightToWebView(const Highlight& highlight)
{
    const nlohmann::ordered_json kernel = highlightToKernelJson(highlight, services_.clock->now());
    runPageScript(readerScriptCall(
        u"addHighlight",
        SelectionScriptJson::array({kernel["id"], kernel["type"], kernel["color"], kernel["startPos"],
                                    kernel["endPos"], kernel["note"], kernel["text"], kernel["prefix"],
                                    kernel["suffix"], kernel["origin"]})));
    syncHighlightNotesToWebView(highlight);
}

void ReaderScreen::syncHighlightNotesToWebView(const Highlight& highlight)
{
    const nlohmann::ordered_json kernel = highlightToKernelJson(highlight, services_.clock->now());
    runPageScript(
        readerScriptCall(u"setHighlightNotes", SelectionScriptJson::array({kernel["id"], kernel["notes"]})));
}

void ReaderScreen::showSnackBar(const QString& text, const QString& actionLabel, std::function<void()> action)
{
    snackBar_->showMessage(text, actionLabel, accentColor(), std::move(action));
    layoutLayers();
}

AnnotationEdit ReaderScreen::annotationEdit(const QString& operation)
{
    AnnotationEditSite site{
        .owner = this,
        .logTag = kSelectionTag,
        .toast = [this](const QString& text) { services_.toast->show(this, text); },
        .showing = [this] { return !disposing_; },
        .offerUndo = [this](const QString& text,
                            std::function<void()> undo) { showSnackBar(text, u"撤销"_s, std::move(undo)); },
        // What the reader shows went ahead of the store: it shows the stored state again.
        .afterFailure = [this] { startDetached(showStoredAnnotations(), kSelectionTag); },
    };
    // The reader held the highlight it changed: one no longer stored is a failed write.
    return {.site = std::move(site),
            .operation = operation,
            .subject = currentArticle().id,
            .goneIsFailure = true};
}

QCoro::Task<> ReaderScreen::showStoredAnnotations()
{
    QCoro::Task<> refreshing = refreshAnnotationsFromRepo();
    co_await boundTo(this, std::move(refreshing));
    if (disposing_)
        co_return;
    // A bubble for a highlight that is not stored would offer to restyle what is not there.
    const std::optional<SelectionData>& selection = selectionControl_->selection();
    if (selection && selection->highlightId && !highlightById(*selection->highlightId))
        dismissSelection();
}
