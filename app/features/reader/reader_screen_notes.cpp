// The reader screen's thoughts and article notes: the note input sheet over the reader, the note
// panel of a highlight, writing, editing and deleting thoughts with undo, the page's note cards,
// and notes on the whole article. Highlights change only through ReaderHighlights::mutate; a store that
// fails is shown, the stored state is shown again, and the typed text is offered once more.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_thoughts.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_kernel_json.h"
#include "app/features/reader/reader_notes.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/reader/share/reader_share.h"
#include "app/ui/app_toast.h"
#include "app/ui/note_input_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;
using NotesScriptJson = nlohmann::ordered_json;

namespace {

const QString kNotesTag = u"Reader"_s;
// What an empty slot says: the screen behind it arrives later.
const QString kNotArrivedText = u"即将推出"_s;

} // namespace

std::optional<QString> trimmedNoteText(const std::optional<QString>& typed)
{
    if (!typed)
        return std::nullopt;
    QString text = typed->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void fillReaderNoteSlots(ReaderScreenSheets& sheets)
{
    sheets.writeNoteFromSelection = [](ReaderScreen& reader) {
        startDetached(reader.startWriteNoteFromSelection(), kNotesTag);
    };
    sheets.openNotePanel = [](ReaderScreen& reader, const QString& highlightId) {
        reader.openNotePanel(highlightId);
    };
    sheets.writeArticleNote = [](ReaderScreen& reader) {
        startDetached(reader.articleNotes().writeArticleNote(), kNotesTag);
    };
}

// --- the sheet -------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ReaderScreen::askForNote(QString quote, QString initialText,
                                                             QString confirmLabel)
{
    const ReaderOptions effective = effectiveOptions();
    NoteInputRequest request{.quote = std::move(quote),
                             .accent = accentColor(),
                             .background = effective.skin().background(),
                             .ink = effective.skin().textColor(),
                             .initialText = std::move(initialText),
                             .confirmLabel = std::move(confirmLabel)};
    QCoro::Task<std::optional<QString>> asking = showNoteInputSheet(this, std::move(request));
    ++noteSheetsOpen_;
    selectionControl_->showLayer(noteSheetsOpen_ > 0);
    std::optional<QString> typed = co_await boundTo(this, std::move(asking));
    --noteSheetsOpen_;
    if (disposing_)
        co_return std::nullopt;
    selectionControl_->showLayer(noteSheetsOpen_ > 0);
    co_return typed;
}

void ReaderScreen::slotMissing(const QString& name)
{
    UnifiedLog::info(kNotesTag, name + u" is not available yet"_s);
    services_.toast->show(this, kNotArrivedText);
}

// --- thoughts --------------------------------------------------------------------------------

QCoro::Task<> ReaderScreen::startWriteNoteFromSelection()
{
    if (!selectionControl_->hasSelection())
        co_return;
    // The selection stays while the sheet is open; its bubble comes back when the sheet closes.
    const SelectionData asked = *selectionControl_->selection();
    QString initial;
    std::optional<QString> highlightId;
    while (!highlightId) {
        QCoro::Task<std::optional<QString>> asking = askForNote(asked.text, initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text || !selectionControl_->hasSelection())
            co_return;
        QCoro::Task<std::optional<QString>> storing = selectionControl_->applyHighlightFromSelection(
            selectionControl_->lastHighlightType(), selectionControl_->lastHighlightColor(), false);
        highlightId = co_await boundTo(this, std::move(storing));
        if (disposing_)
            co_return;
        if (!highlightId) {
            // The highlight was refused: the passage and the text are offered again.
            SelectionData again = asked;
            again.pageSelectionCleared = true;
            selectionControl_->restore(std::move(again));
            initial = *typed;
            continue;
        }
        QCoro::Task<bool> adding = thoughts_->addNoteTo(*highlightId, *text);
        const bool stored = co_await boundTo(this, std::move(adding));
        if (!stored && !disposing_) {
            QCoro::Task<> writing = thoughts_->writeNoteOn(*highlightId, *typed);
            co_await boundTo(this, std::move(writing));
        }
    }
}

// --- the panel -------------------------------------------------------------------------------

ReaderNotePanelWork ReaderScreen::notePanelWork()
{
    return {
        .writeNote =
            [this](const QString& id) { startDetached(thoughts_->writeNoteOn(id, QString()), kNotesTag); },
        .editNote =
            [this](const QString& id, const HighlightNote& note) {
                startDetached(thoughts_->editNote(id, note), kNotesTag);
            },
        .deleteNote =
            [this](const QString& id, const HighlightNote& note) {
                startDetached(thoughts_->deleteNoteIn(id, note), kNotesTag);
            },
        .updateStyle =
            [this](const QString& id, HighlightType type, HighlightColor color) {
                selectionControl_->rememberStyle(type, color);
                startDetached(highlights_->restyle(id, type, color), kNotesTag);
            },
        .copyQuote = [this](const Highlight& highlight) { share_->copyQuote(highlight.quote); },
        .shareQuote = [this](const Highlight& highlight) { share_->shareQuote(highlight); },
        .deleteHighlightWithUndo =
            [this](Highlight highlight) { return highlights_->deleteWithUndo(std::move(highlight)); },
        .continueAi =
            [this](const QString& highlightId) {
                if (sheets_.continueAiOnHighlight) {
                    sheets_.continueAiOnHighlight(*this, highlightId);
                    return;
                }
                slotMissing(u"the AI assistant"_s);
            },
    };
}

void ReaderScreen::openNotePanel(const QString& highlightId)
{
    if (disposing_ || !highlights_->byId(highlightId))
        return;
    selectionControl_->forget();
    notePanel_->open(highlightId);
}

void ReaderScreen::closeNotePanel()
{
    notePanel_->close();
}

bool ReaderScreen::notePanelOpen() const
{
    return notePanel_->isOpen();
}

// --- the page's note cards -------------------------------------------------------------------

void ReaderScreen::handleNoteCardTapped(const ReaderNoteCardTap& tap)
{
    if (disposing_)
        return;
    if (hasSelection())
        dismissSelection();
    UnifiedLog::behavior(u"reader_note_card_tapped"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(currentArticle().id)},
                                                          {"kind", utf8(tap.kind)},
                                                          {"zone", utf8(tap.zone)}}});
    if (tap.kind == u"article") {
        if (articleNotes_->handleCardTap(tap))
            return;
        if (sheets_.openArticleNotes) {
            sheets_.openArticleNotes(*this);
        } else {
            slotMissing(u"the article notes screen"_s);
        }
        return;
    }
    const std::optional<Highlight> highlight =
        tap.highlightId.isEmpty() ? std::nullopt : highlights_->byId(tap.highlightId);
    if (!highlight)
        return;
    if (!thoughts_->handleCardTap(*highlight, tap))
        openNotePanel(highlight->id);
}

QCoro::Task<> ReaderScreen::openNotesScreen()
{
    dismissSelection();
    const QString articleId = config_.article.id;
    QCoro::Task<std::optional<double>> opening = openArticleNotesScreen(
        this, {.article = config_.article, .options = effectiveOptions(), .highlights = highlights_->list()},
        {.annotationStore = services_.annotationStore,
         .annotations = services_.annotations,
         .toast = services_.toast,
         .clock = services_.clock});
    const std::optional<double> percent = co_await boundTo(this, std::move(opening));
    if (disposing_)
        co_return;
    if (percent)
        runPageScript(readerScrollToPercentScript(*percent));
    QCoro::Task<QList<Highlight>> readingHighlights = services_.annotationStore->highlightsOf(articleId);
    QList<Highlight> highlights = co_await boundTo(this, std::move(readingHighlights));
    QCoro::Task<QList<ArticleNote>> readingNotes = services_.annotationStore->articleNotesOf(articleId);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    if (disposing_)
        co_return;
    highlights_->replace(std::move(highlights));
    articleNotes_->setNotes(std::move(notes));
    rebuild();
    articleNotes_->syncArticleNotesToWebView();
    for (const Highlight& highlight : highlights_->list())
        highlights_->pushNotesToPage(highlight);
}
