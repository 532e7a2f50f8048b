// The reader's thoughts on highlights: written, edited and deleted through the note input sheet,
// the first one flashing its mark, each echoed on the page, and a deleted one offered back.

#include "app/features/reader/notes/reader_thoughts.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/ui/app_toast.h"
#include "app/ui/note_input_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using NotesScriptJson = nlohmann::ordered_json;

namespace {

// Changes a highlight's thoughts by giving ReaderHighlights::mutate a function that builds the new
// highlight from the one it receives. Writing and editing loop over the input sheet: text that
// could not be stored is offered again until it is stored, the user gives none, or the highlight
// or the reader goes away. After a new thought is stored, the page is told by script. Deleting
// also prepares an undo, which shares the thought's former position with the change itself. Taps
// on the page's cards enter through handleCardTap.
const QString kThoughtsTag = u"Reader"_s;

// Turns a Task<bool> into the Task<> that is started detached for the undo, where nobody waits for
// the result.
QCoro::Task<> notesIgnoringResult(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// Returns a copy, so the caller can keep the thought while the highlight's list changes.
std::optional<HighlightNote> thoughtById(const Highlight& highlight, const QString& id)
{
    for (const HighlightNote& note : highlight.notes) {
        if (note.id == id)
            return note;
    }
    return std::nullopt;
}

} // namespace

ReaderThoughts::ReaderThoughts(ReaderHost& host)
    : host_(host)
{}

// True means that the zone belongs to a thought, not that something was done: an edit tap on a
// thought that no longer exists returns true and does nothing, so the caller does not open the
// panel for it.
bool ReaderThoughts::handleCardTap(const Highlight& highlight, const ReaderNoteCardTap& tap)
{
    if (tap.zone == u"copy") {
        copyNoteOfCard(highlight, tap.noteId);
    } else if (tap.zone == u"edit") {
        if (const std::optional<HighlightNote> note = thoughtById(highlight, tap.noteId))
            startDetached(editNote(highlight.id, *note), kThoughtsTag);
    } else if (tap.zone == u"delete") {
        if (const std::optional<HighlightNote> note = thoughtById(highlight, tap.noteId))
            startDetached(deleteNoteIn(highlight.id, *note), kThoughtsTag);
    } else {
        return false;
    }
    return true;
}

QCoro::Task<> ReaderThoughts::writeNoteOn(QString highlightId, QString initialText)
{
    for (QString initial = std::move(initialText);;) {
        // Looked up on every pass, since the highlight may have been deleted while the sheet was
        // open or the store was busy.
        const std::optional<Highlight> highlight = host_.highlights().byId(highlightId);
        if (!highlight)
            co_return;
        QCoro::Task<std::optional<QString>> asking =
            host_.askForNote(highlight->quote, initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        QCoro::Task<bool> adding = addNoteTo(highlightId, *text);
        const bool stored = co_await boundTo(this, std::move(adding));
        if (stored || host_.closing())
            co_return;
        // Keeps the text as typed for the next sheet, so a failed store costs the user nothing.
        initial = *typed;
    }
}

QCoro::Task<bool> ReaderThoughts::addNoteTo(QString highlightId, QString text)
{
    const std::optional<Highlight> before = host_.highlights().byId(highlightId);
    // True although nothing was stored: the highlight is gone, and false would make the callers
    // offer the text again for a highlight that cannot take it.
    if (!before)
        co_return true;
    // Read before the change, as afterwards the list already holds the new thought.
    const bool first = before->notes.isEmpty();
    const QDateTime now = host_.services().clock->now();
    const HighlightNote note{.id = host_.services().annotationStore->newHighlightNoteId(),
                             .content = text,
                             .createdAt = now,
                             .updatedAt = std::nullopt};
    QCoro::Task<bool> changing = host_.highlights().mutate(
        highlightId,
        [note, now](const Highlight& highlight) -> std::optional<Highlight> {
            // Starts from the highlight handed in, not from the copy read above, so thoughts added
            // in between are kept.
            QList<HighlightNote> notes = highlight.notes;
            notes.append(note);
            return highlight.copyWith({.updatedAt = now, .notes = notes});
        },
        std::nullopt);
    const bool stored = co_await boundTo(this, std::move(changing));
    // The page is only told about a thought that has been stored, and not while the reader is
    // closing.
    if (!stored || host_.closing())
        co_return stored;
    if (first)
        host_.runPageScript(readerScriptCall(u"flashNoteMark", NotesScriptJson::array({utf8(highlightId)})));
    // Read again because the highlight may have been deleted during the store; then there is no
    // passage to echo on.
    if (const std::optional<Highlight> after = host_.highlights().byId(highlightId)) {
        host_.runPageScript(
            readerScriptCall(u"readerEcho.show",
                             NotesScriptJson::array({utf8(after->id), after->startPos.toJson(),
                                                     after->endPos.toJson(), utf8(after->prefix),
                                                     utf8(after->quote), utf8(after->suffix), utf8(text)})));
    }
    co_return true;
}

QCoro::Task<> ReaderThoughts::editNote(QString highlightId, HighlightNote note)
{
    for (QString initial = note.content;;) {
        const std::optional<Highlight> highlight = host_.highlights().byId(highlightId);
        if (!highlight)
            co_return;
        QCoro::Task<std::optional<QString>> asking = host_.askForNote(highlight->quote, initial, u"保存"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        // Unchanged text ends the edit without a store, so the thought's time of change stays as
        // it was. After a failed store the comparison is still with the original content.
        if (!text || *text == note.content)
            co_return;
        QCoro::Task<bool> editing = editNoteIn(highlightId, note, *text);
        const bool stored = co_await boundTo(this, std::move(editing));
        if (stored || host_.closing())
            co_return;
        initial = *typed;
    }
}

// Finds the thought by id in the current list, so an edit still lands on the right one if others
// were added or removed while the sheet was open. If it has been deleted meanwhile, the function
// gives back no highlight.
QCoro::Task<bool> ReaderThoughts::editNoteIn(QString highlightId, HighlightNote note, QString text)
{
    const QDateTime now = host_.services().clock->now();
    QCoro::Task<bool> changing = host_.highlights().mutate(
        highlightId,
        [note, text, now](const Highlight& highlight) -> std::optional<Highlight> {
            QList<HighlightNote> notes = highlight.notes;
            for (HighlightNote& entry : notes) {
                if (entry.id == note.id) {
                    entry = entry.copyWith(text, now);
                    return highlight.copyWith({.updatedAt = now, .notes = notes});
                }
            }
            return std::nullopt;
        },
        std::nullopt);
    const bool stored = co_await std::move(changing);
    co_return stored;
}

QCoro::Task<> ReaderThoughts::deleteNoteIn(QString highlightId, HighlightNote note)
{
    const QDateTime now = host_.services().clock->now();
    // Where the thought stood, once the change found it; the undo puts it back there.
    auto formerIndex = std::make_shared<qsizetype>(-1);
    AnnotationUndo undo{.text = u"已删除想法（原文划线保留）"_s,
                        .restore = [this, highlightId, note, formerIndex] {
                            // Takes the time anew, so a restore counts as a later change than the
                            // deletion.
                            const QDateTime at = host_.services().clock->now();
                            const qsizetype index = *formerIndex;
                            QCoro::Task<bool> restoring = host_.highlights().mutate(
                                highlightId,
                                [note, index, at](const Highlight& highlight) -> std::optional<Highlight> {
                                    QList<HighlightNote> notes = highlight.notes;
                                    // The list may have become shorter since the deletion. If the
                                    // last of three thoughts (index 2) was deleted and another one
                                    // went after it, one is left, so 2 is bounded to 1 and the
                                    // thought is put back at the end.
                                    notes.insert(qBound<qsizetype>(0, index, notes.size()), note);
                                    return highlight.copyWith({.updatedAt = at, .notes = notes});
                                },
                                std::nullopt);
                            startDetached(notesIgnoringResult(std::move(restoring)), kThoughtsTag);
                        }};
    QCoro::Task<bool> changing = host_.highlights().mutate(
        highlightId,
        [note, now, formerIndex](const Highlight& highlight) -> std::optional<Highlight> {
            QList<HighlightNote> notes = highlight.notes;
            const auto found = std::find_if(notes.begin(), notes.end(),
                                            [&](const HighlightNote& entry) { return entry.id == note.id; });
            // Already deleted elsewhere: no highlight is given back, and the index stays at -1.
            if (found == notes.end())
                return std::nullopt;
            *formerIndex = found - notes.begin();
            notes.erase(found);
            return highlight.copyWith({.updatedAt = now, .notes = notes});
        },
        std::move(undo));
    co_await boundTo(this, std::move(changing));
}

void ReaderThoughts::copyNoteOfCard(const Highlight& highlight, const QString& noteId)
{
    QString text;
    if (const std::optional<HighlightNote> note = thoughtById(highlight, noteId))
        text = note->content;
    else
        text = highlight.note().value_or(QString());
    // With nothing to copy, the clipboard keeps its content and no toast is shown.
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    host_.services().toast->show(&host_.hostWidget(), u"已复制想法"_s);
}
