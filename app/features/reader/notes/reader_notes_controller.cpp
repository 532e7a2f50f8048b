// The reader's thoughts and article notes: the note input sheet, the note panel of a highlight,
// the page's note cards and the notes screen over the reader.

#include "app/features/reader/notes/reader_notes_controller.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_store.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_note_panel_controller.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/notes/reader_thoughts.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/reader/share/reader_share.h"
#include "app/ui/note_input_sheet.h"

using namespace Qt::StringLiterals;

namespace {

// Routes what the user does with notes to the objects that carry it out: thoughts, article notes,
// the note panel and the selection. Each input sheet opened through askForNote is counted, and the
// selection layer is told whether one is open. The panel gets its actions from panelWork, and taps
// on the page's cards are split by kind and zone, with the panel or the article notes screen as
// the fallback. Coming back from the notes screen reloads both lists from the store before the
// page is updated. After a wait, the coroutines check that the host is not closing before they
// touch the reader again.
const QString kNotesControllerTag = u"Reader"_s;

} // namespace

// The panel controller comes last, as its actions use thoughts_ through this object. Members are
// destroyed in reverse order, so the panel goes while the objects behind its actions still exist.
ReaderNotesController::ReaderNotesController(ReaderHost& host, ReaderSelectionController& selection,
                                             ReaderShare& share, ReaderNotesWork work)
    : host_(host)
    , selection_(selection)
    , share_(share)
    , work_(std::move(work))
    , thoughts_(std::make_unique<ReaderThoughts>(host))
    , articleNotes_(std::make_unique<ReaderArticleNotes>(host))
    , notePanel_(std::make_unique<ReaderNotePanelController>(host, panelWork()))
{}

// Defined here because the header only forward declares the types held by the unique_ptrs, and
// deleting them needs the full types.
ReaderNotesController::~ReaderNotesController() = default;

// Each highlight counts once and each of its thoughts once more: 3 highlights with 2 thoughts
// between them and 1 article note give 6.
int ReaderNotesController::assetsCount() const
{
    const QList<Highlight>& highlights = host_.highlights().list();
    int count = static_cast<int>(highlights.size()) + static_cast<int>(articleNotes_->notes().size());
    for (const Highlight& highlight : highlights)
        count += static_cast<int>(highlight.notes.size());
    return count;
}

// --- the sheet -------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ReaderNotesController::askForNote(QString quote, QString initialText,
                                                                      QString confirmLabel)
{
    const ReaderOptions effective = host_.effectiveOptions();
    NoteInputRequest request{.quote = std::move(quote),
                             .accent = readerAccentColor(effective),
                             .background = effective.skin().background(),
                             .ink = effective.skin().textColor(),
                             .initialText = std::move(initialText),
                             .confirmLabel = std::move(confirmLabel)};
    QCoro::Task<std::optional<QString>> asking = showNoteInputSheet(&host_.hostWidget(), std::move(request));
    // Raised before showLayer, so that sheetOpen() is already true there. It is a count because
    // sheets can overlap: when one of two closes, 1 is left and the selection layer still learns
    // that a sheet is open.
    ++sheetsOpen_;
    selection_.showLayer(sheetOpen());
    std::optional<QString> typed = co_await boundTo(this, std::move(asking));
    // Lowered before the closing check, so the count is right on both ways out.
    --sheetsOpen_;
    if (host_.closing())
        co_return std::nullopt;
    selection_.showLayer(sheetOpen());
    co_return typed;
}

// --- thoughts --------------------------------------------------------------------------------

QCoro::Task<> ReaderNotesController::startWriteNoteFromSelection()
{
    // Also guards the dereference below, which needs a selection.
    if (!selection_.hasSelection())
        co_return;
    // The selection stays while the sheet is open; its bubble comes back when the sheet closes.
    const SelectionData asked = *selection_.selection();
    QString initial;
    std::optional<QString> highlightId;
    // Each pass shows the sheet once. The loop ends when a highlight has been stored, or returns
    // early when there is no usable text, the selection is gone or the reader is closing.
    while (!highlightId) {
        QCoro::Task<std::optional<QString>> asking = askForNote(asked.text, initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text || !selection_.hasSelection())
            co_return;
        // The highlight has to be stored first, because a thought lives in its highlight's list of
        // notes and needs that id.
        QCoro::Task<std::optional<QString>> storing = selection_.applyHighlightFromSelection(
            selection_.lastHighlightType(), selection_.lastHighlightColor(), false);
        highlightId = co_await boundTo(this, std::move(storing));
        if (host_.closing())
            co_return;
        if (!highlightId) {
            // The highlight was refused: the passage and the text are offered again.
            SelectionData again = asked;
            again.pageSelectionCleared = true;
            // Without the selection back in place, the hasSelection check of the next pass would
            // end the loop and the typed text would be lost.
            selection_.restore(std::move(again));
            // The text goes back into the sheet as it was typed, not as it was prepared for
            // storing.
            initial = *typed;
            continue;
        }
        QCoro::Task<bool> adding = thoughts_->addNoteTo(*highlightId, *text);
        const bool stored = co_await boundTo(this, std::move(adding));
        // The highlight exists by now, so only the thought is tried again. writeNoteOn has its own
        // retry loop; going round this one would apply a second highlight to the same passage.
        if (!stored && !host_.closing()) {
            QCoro::Task<> writing = thoughts_->writeNoteOn(*highlightId, *typed);
            co_await boundTo(this, std::move(writing));
        }
    }
}

// --- the panel -------------------------------------------------------------------------------

ReaderNotePanelWork ReaderNotesController::panelWork()
{
    // The actions for thoughts and style return nothing to the panel, so their coroutines are
    // started detached here. deleteHighlightWithUndo hands its task back instead, and the panel
    // controller starts it when the slide has ended.
    return {
        .writeNote =
            [this](const QString& id) {
                startDetached(thoughts_->writeNoteOn(id, QString()), kNotesControllerTag);
            },
        .editNote =
            [this](const QString& id, const HighlightNote& note) {
                startDetached(thoughts_->editNote(id, note), kNotesControllerTag);
            },
        .deleteNote =
            [this](const QString& id, const HighlightNote& note) {
                startDetached(thoughts_->deleteNoteIn(id, note), kNotesControllerTag);
            },
        .updateStyle =
            [this](const QString& id, HighlightType type, HighlightColor color) {
                selection_.rememberStyle(type, color);
                startDetached(host_.highlights().restyle(id, type, color), kNotesControllerTag);
            },
        .copyQuote = [this](const Highlight& highlight) { share_.copyQuote(highlight.quote); },
        .shareQuote = [this](const Highlight& highlight) { share_.shareQuote(highlight); },
        .deleteHighlightWithUndo =
            [this](Highlight highlight) { return host_.highlights().deleteWithUndo(std::move(highlight)); },
        .continueAi = [this](const QString& highlightId) { work_.continueAi(highlightId); },
    };
}

void ReaderNotesController::openNotePanel(const QString& highlightId)
{
    // ReaderNotePanelController::open takes the id without checking it, so an unknown one is
    // stopped here, before the selection is given up.
    if (host_.closing() || !host_.highlights().byId(highlightId))
        return;
    // Drops the selection on the reader's side; open then clears the one in the page by script.
    selection_.forget();
    notePanel_->open(highlightId);
}

void ReaderNotesController::closeNotePanel()
{
    notePanel_->close();
}

bool ReaderNotesController::notePanelOpen() const
{
    return notePanel_->isOpen();
}

void ReaderNotesController::showLayer()
{
    notePanel_->showLayer();
}

void ReaderNotesController::placeLayer(const QRect& whole)
{
    notePanel_->placeLayer(whole);
}

// --- the page's note cards -------------------------------------------------------------------

void ReaderNotesController::handleNoteCardTapped(const ReaderNoteCardTap& tap)
{
    if (host_.closing())
        return;
    if (selection_.hasSelection())
        selection_.dismiss();
    UnifiedLog::behavior(u"reader_note_card_tapped"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.currentArticle().id)},
                                                          {"kind", utf8(tap.kind)},
                                                          {"zone", utf8(tap.zone)}}});
    if (tap.kind == u"article") {
        // The article notes get the tap first; only a tap they do not handle opens the article
        // notes screen.
        if (articleNotes_->handleCardTap(tap))
            return;
        work_.openArticleNotes();
        return;
    }
    // An empty or unknown id, such as a card whose highlight was just deleted, ends the tap
    // without any action.
    const std::optional<Highlight> highlight =
        tap.highlightId.isEmpty() ? std::nullopt : host_.highlights().byId(tap.highlightId);
    if (!highlight)
        return;
    // The copy, edit and delete zones are handled by the thoughts; a tap in another zone opens the
    // panel.
    if (!thoughts_->handleCardTap(*highlight, tap))
        openNotePanel(highlight->id);
}

// --- the notes screen ------------------------------------------------------------------------

QCoro::Task<> ReaderNotesController::openNotesScreen()
{
    selection_.dismiss();
    // A copy, because its id is needed again after the screen has closed.
    const Article article = host_.config().article;
    const ReaderScreenServices& services = host_.services();
    QCoro::Task<std::optional<double>> opening = openArticleNotesScreen(
        &host_.hostWidget(),
        {.article = article, .options = host_.effectiveOptions(), .highlights = host_.highlights().list()},
        {.annotationStore = services.annotationStore,
         .annotations = services.annotations,
         .toast = services.toast,
         .clock = services.clock});
    const std::optional<double> percent = co_await boundTo(this, std::move(opening));
    if (host_.closing())
        co_return;
    // Tests whether a position was returned, not its value, so 0 still scrolls to the start.
    if (percent)
        host_.runPageScript(readerScrollToPercentScript(*percent));
    // The notes screen works on the store directly, so the lists held here may be out of date when
    // it closes.
    QCoro::Task<QList<Highlight>> readingHighlights = services.annotationStore->highlightsOf(article.id);
    QList<Highlight> highlights = co_await boundTo(this, std::move(readingHighlights));
    QCoro::Task<QList<ArticleNote>> readingNotes = services.annotationStore->articleNotesOf(article.id);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    // Both lists are read before either is put in place, so a reader closing during the reads is
    // not left half updated.
    if (host_.closing())
        co_return;
    ReaderHighlights& shown = host_.highlights();
    shown.replace(std::move(highlights));
    articleNotes_->setNotes(std::move(notes));
    host_.rebuild();
    articleNotes_->syncArticleNotesToWebView();
    for (const Highlight& highlight : shown.list())
        shown.pushNotesToPage(highlight);
}
