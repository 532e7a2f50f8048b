// The reader screen's thoughts and article notes: the note input sheet over the reader, the note
// panel of a highlight, writing, editing and deleting thoughts with undo, the page's note cards,
// and notes on the whole article. Highlights change only through mutateHighlight; a store that
// fails is shown, the stored state is shown again, and the typed text is offered once more.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_kernel_json.h"
#include "app/features/reader/reader_notes.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_snack_bar.h"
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

QCoro::Task<> notesIgnoringResult(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

std::optional<HighlightNote> thoughtById(const Highlight& highlight, const QString& id)
{
    for (const HighlightNote& note : highlight.notes) {
        if (note.id == id)
            return note;
    }
    return std::nullopt;
}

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
    showSelectionLayer();
    std::optional<QString> typed = co_await boundTo(this, std::move(asking));
    --noteSheetsOpen_;
    if (disposing_)
        co_return std::nullopt;
    showSelectionLayer();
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
    if (!selection_)
        co_return;
    // The selection stays while the sheet is open; its bubble comes back when the sheet closes.
    const SelectionData asked = *selection_;
    QString initial;
    std::optional<QString> highlightId;
    while (!highlightId) {
        QCoro::Task<std::optional<QString>> asking = askForNote(asked.text, initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text || !selection_)
            co_return;
        QCoro::Task<std::optional<QString>> storing =
            applyHighlightFromSelection(lastHighlightType_, lastHighlightColor_, false);
        highlightId = co_await boundTo(this, std::move(storing));
        if (disposing_)
            co_return;
        if (!highlightId) {
            // The highlight was refused: the passage and the text are offered again.
            SelectionData again = asked;
            again.pageSelectionCleared = true;
            selection_ = std::move(again);
            rebuild();
            initial = *typed;
            continue;
        }
        QCoro::Task<bool> adding = addNoteTo(*highlightId, *text);
        const bool stored = co_await boundTo(this, std::move(adding));
        if (!stored && !disposing_) {
            QCoro::Task<> writing = writeNoteOn(*highlightId, *typed);
            co_await boundTo(this, std::move(writing));
        }
    }
}

QCoro::Task<> ReaderScreen::writeNoteFromPanel(QString highlightId)
{
    QCoro::Task<> writing = writeNoteOn(std::move(highlightId), QString());
    co_await std::move(writing);
}

QCoro::Task<> ReaderScreen::writeNoteOn(QString highlightId, QString initialText)
{
    for (QString initial = std::move(initialText);;) {
        const std::optional<Highlight> highlight = highlightById(highlightId);
        if (!highlight)
            co_return;
        QCoro::Task<std::optional<QString>> asking = askForNote(highlight->quote, initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        QCoro::Task<bool> adding = addNoteTo(highlightId, *text);
        const bool stored = co_await boundTo(this, std::move(adding));
        if (stored || disposing_)
            co_return;
        initial = *typed;
    }
}

QCoro::Task<bool> ReaderScreen::addNoteTo(QString highlightId, QString text)
{
    const std::optional<Highlight> before = highlightById(highlightId);
    if (!before)
        co_return true;
    const bool first = before->notes.isEmpty();
    const QDateTime now = services_.clock->now();
    const HighlightNote note{.id = services_.repository->newHighlightNoteId(),
                             .content = text,
                             .createdAt = now,
                             .updatedAt = std::nullopt};
    QCoro::Task<bool> changing =
        mutateHighlight(highlightId, [note, now](const Highlight& highlight) -> std::optional<Highlight> {
            QList<HighlightNote> notes = highlight.notes;
            notes.append(note);
            return highlight.copyWith({.updatedAt = now, .notes = notes});
        });
    const bool stored = co_await boundTo(this, std::move(changing));
    if (!stored || disposing_)
        co_return stored;
    if (first)
        runPageScript(readerScriptCall(u"flashNoteMark", NotesScriptJson::array({utf8(highlightId)})));
    if (const std::optional<Highlight> after = highlightById(highlightId)) {
        runPageScript(
            readerScriptCall(u"readerEcho.show",
                             NotesScriptJson::array({utf8(after->id), after->startPos.toJson(),
                                                     after->endPos.toJson(), utf8(after->prefix),
                                                     utf8(after->quote), utf8(after->suffix), utf8(text)})));
    }
    co_return true;
}

QCoro::Task<> ReaderScreen::editNoteFromPanel(QString highlightId, HighlightNote note)
{
    for (QString initial = note.content;;) {
        const std::optional<Highlight> highlight = highlightById(highlightId);
        if (!highlight)
            co_return;
        QCoro::Task<std::optional<QString>> asking = askForNote(highlight->quote, initial, u"保存"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text || *text == note.content)
            co_return;
        QCoro::Task<bool> editing = editNoteIn(highlightId, note, *text);
        const bool stored = co_await boundTo(this, std::move(editing));
        if (stored || disposing_)
            co_return;
        initial = *typed;
    }
}

QCoro::Task<bool> ReaderScreen::editNoteIn(QString highlightId, HighlightNote note, QString text)
{
    const QDateTime now = services_.clock->now();
    QCoro::Task<bool> changing = mutateHighlight(
        highlightId, [note, text, now](const Highlight& highlight) -> std::optional<Highlight> {
            QList<HighlightNote> notes = highlight.notes;
            for (HighlightNote& entry : notes) {
                if (entry.id == note.id) {
                    entry = entry.copyWith(text, now);
                    return highlight.copyWith({.updatedAt = now, .notes = notes});
                }
            }
            return std::nullopt;
        });
    const bool stored = co_await std::move(changing);
    co_return stored;
}

QCoro::Task<> ReaderScreen::deleteNoteIn(QString highlightId, HighlightNote note)
{
    const QDateTime now = services_.clock->now();
    // Where the thought stood, once the change found it; the undo puts it back there.
    auto formerIndex = std::make_shared<qsizetype>(-1);
    AnnotationUndo undo{
        .text = u"已删除想法（原文划线保留）"_s, .restore = [this, highlightId, note, formerIndex] {
            const QDateTime at = services_.clock->now();
            const qsizetype index = *formerIndex;
            QCoro::Task<bool> restoring = mutateHighlight(
                highlightId, [note, index, at](const Highlight& highlight) -> std::optional<Highlight> {
                    QList<HighlightNote> notes = highlight.notes;
                    notes.insert(qBound<qsizetype>(0, index, notes.size()), note);
                    return highlight.copyWith({.updatedAt = at, .notes = notes});
                });
            startDetached(notesIgnoringResult(std::move(restoring)), kNotesTag);
        }};
    QCoro::Task<bool> changing = mutateHighlight(
        highlightId,
        [note, now, formerIndex](const Highlight& highlight) -> std::optional<Highlight> {
            QList<HighlightNote> notes = highlight.notes;
            const auto found = std::find_if(notes.begin(), notes.end(),
                                            [&](const HighlightNote& entry) { return entry.id == note.id; });
            if (found == notes.end())
                return std::nullopt;
            *formerIndex = found - notes.begin();
            notes.erase(found);
            return highlight.copyWith({.updatedAt = now, .notes = notes});
        },
        std::move(undo));
    co_await boundTo(this, std::move(changing));
}

// --- the panel -------------------------------------------------------------------------------

ReaderNotePanelWork ReaderScreen::notePanelWork()
{
    return {
        .writeNote = [this](const QString& id) { startDetached(writeNoteFromPanel(id), kNotesTag); },
        .editNote =
            [this](const QString& id, const HighlightNote& note) {
                startDetached(editNoteFromPanel(id, note), kNotesTag);
            },
        .deleteNote = [this](const QString& id,
                             const HighlightNote& note) { startDetached(deleteNoteIn(id, note), kNotesTag); },
        .updateStyle =
            [this](const QString& id, HighlightType type, HighlightColor color) {
                startDetached(updateStyleOf(id, type, color), kNotesTag);
            },
        .copyQuote = [this](const Highlight& highlight) { copyQuoteText(highlight.quote); },
        .shareQuote = [this](const Highlight& highlight) { shareHighlightQuote(highlight); },
        .deleteHighlightWithUndo =
            [this](Highlight highlight) { return deleteHighlightWithUndo(std::move(highlight)); },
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
    if (disposing_ || !highlightById(highlightId))
        return;
    progress_->resetSelectionScroll();
    selection_.reset();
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

void ReaderScreen::onNoteCardTapped(const ReaderNoteCardTap& tap)
{
    handleNoteCardTapped(tap);
}

void ReaderScreen::handleNoteCardTapped(const ReaderNoteCardTap& tap)
{
    if (disposing_)
        return;
    if (selection_)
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
        tap.highlightId.isEmpty() ? std::nullopt : highlightById(tap.highlightId);
    if (!highlight)
        return;
    if (tap.zone == u"copy") {
        copyNoteOfCard(*highlight, tap.noteId);
    } else if (tap.zone == u"edit") {
        if (const std::optional<HighlightNote> note = thoughtById(*highlight, tap.noteId))
            startDetached(editNoteFromPanel(highlight->id, *note), kNotesTag);
    } else if (tap.zone == u"delete") {
        if (const std::optional<HighlightNote> note = thoughtById(*highlight, tap.noteId))
            startDetached(deleteNoteIn(highlight->id, *note), kNotesTag);
    } else {
        openNotePanel(highlight->id);
    }
}

void ReaderScreen::copyNoteOfCard(const Highlight& highlight, const QString& noteId)
{
    QString text;
    if (const std::optional<HighlightNote> note = thoughtById(highlight, noteId))
        text = note->content;
    else
        text = highlight.note().value_or(QString());
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    services_.toast->show(this, u"已复制想法"_s);
}

QCoro::Task<> ReaderScreen::openNotesScreen()
{
    dismissSelection();
    const QString articleId = config_.article.id;
    QCoro::Task<std::optional<double>> opening = openArticleNotesScreen(
        this, {.article = config_.article, .options = effectiveOptions(), .highlights = highlights_},
        {.repository = services_.repository,
         .annotations = services_.annotations,
         .toast = services_.toast,
         .clock = services_.clock});
    const std::optional<double> percent = co_await boundTo(this, std::move(opening));
    if (disposing_)
        co_return;
    if (percent)
        runPageScript(readerScrollToPercentScript(*percent));
    QCoro::Task<QList<Highlight>> readingHighlights = services_.repository->highlightsOf(articleId);
    QList<Highlight> highlights = co_await boundTo(this, std::move(readingHighlights));
    QCoro::Task<QList<ArticleNote>> readingNotes = services_.repository->articleNotesOf(articleId);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    if (disposing_)
        co_return;
    highlights_ = std::move(highlights);
    articleNotes_->setNotes(std::move(notes));
    rebuild();
    articleNotes_->syncArticleNotesToWebView();
    for (const Highlight& highlight : std::as_const(highlights_))
        syncHighlightNotesToWebView(highlight);
}
