// The reader's notes on the whole article: the list the page shows, and writing, editing and
// deleting them through the note input sheet, with the reader's failure and undo handling.

#include "app/features/reader/notes/reader_article_notes.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/ui/app_toast.h"
#include "app/ui/note_input_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// Names the detached tasks and the caught exceptions of these notes in the log.
const QString kArticleNotesTag = u"Reader"_s;
const QString kOutlineNoteTag = u"\n\n#AI导读"_s;

// Gives a copy, so a coroutine started with the note keeps its text and id even when notes_ is
// changed or replaced meanwhile.
std::optional<ArticleNote> articleNoteById(const QList<ArticleNote>& notes, const QString& id)
{
    for (const ArticleNote& note : notes) {
        if (note.id == id)
            return note;
    }
    return std::nullopt;
}

} // namespace

ReaderArticleNotes::ReaderArticleNotes(ReaderHost& host)
    : host_(host)
{}

QString ReaderArticleNotes::articleQuote() const
{
    return u"《"_s + host_.config().article.title + u"》"_s;
}

// The note is looked up by id before the zone is examined, as three of the zones need it. A tap on
// a note that is no longer in notes_ does nothing but still counts as handled; only a zone not
// named here gives false, which leaves the tap to the caller.
bool ReaderArticleNotes::handleCardTap(const ReaderNoteCardTap& tap)
{
    if (tap.zone == u"add") {
        startDetached(writeArticleNote(), kArticleNotesTag);
        return true;
    }
    const std::optional<ArticleNote> note = articleNoteById(notes_, tap.noteId);
    if (tap.zone == u"copy") {
        if (!note)
            return true;
        // The clipboard pointer is tested before use; the toast is shown in either case.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(note->content);
        host_.services().toast->show(&host_.hostWidget(), u"已复制读后记"_s);
    } else if (tap.zone == u"edit") {
        if (note)
            startDetached(editArticleNote(*note), kArticleNotesTag);
    } else if (tap.zone == u"delete") {
        if (note)
            startDetached(deleteArticleNoteWithUndo(*note), kArticleNotesTag);
    } else {
        return false;
    }
    return true;
}

QCoro::Task<> ReaderArticleNotes::writeArticleNote()
{
    host_.dismissSelection();
    // Asks until the text is stored or the user gives up. `initial` starts empty and takes the
    // typed text after a failed store, so the next sheet opens with what was written.
    for (QString initial;;) {
        QCoro::Task<std::optional<QString>> asking =
            host_.askForNote(articleQuote(), initial, kPublishNoteLabel);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        // No usable text ends the loop: nothing is stored and the sheet is not shown again.
        if (!text)
            co_return;
        QCoro::Task<bool> storing = storeArticleNote(*text);
        const bool stored = co_await boundTo(this, std::move(storing));
        // While the reader closes, a failed store is not followed by another question.
        if (stored || host_.closing())
            co_return;
        // The text as typed goes back into the sheet, not the trimmed one that was sent to the
        // store.
        initial = *typed;
    }
}

// False means that the store gave no note back, which makes writeArticleNote ask again. True means
// stored, even when the page was not updated because the reader is closing.
QCoro::Task<bool> ReaderArticleNotes::storeArticleNote(QString text)
{
    const QString articleId = host_.config().article.id;
    AnnotationEdit edit = host_.highlights().edit(u"add article note"_s);
    edit.doneText = u"已记入读后记"_s;
    QCoro::Task<std::optional<ArticleNote>> adding =
        host_.services().annotations->addArticleNote(articleId, text, std::move(edit));
    const std::optional<ArticleNote> made = co_await boundTo(this, std::move(adding));
    if (!made)
        co_return false;
    // The note is stored by now, so this must be true: false would count as a failed store. Only
    // the page update is left out.
    if (host_.closing())
        co_return true;
    // The new note goes first. The list is changed before rebuild and the sync, which both work
    // from the new state.
    notes_.prepend(*made);
    host_.rebuild();
    syncArticleNotesToWebView();
    UnifiedLog::behavior(u"article_note_written"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(articleId)}}});
    co_return true;
}

// Works like writeArticleNote, but starts from the note's text and ends without a store when the
// trimmed text equals it. The comparison is with the note as it was when editing began, also after
// a failed attempt.
QCoro::Task<> ReaderArticleNotes::editArticleNote(ArticleNote note)
{
    for (QString initial = note.content;;) {
        QCoro::Task<std::optional<QString>> asking = host_.askForNote(articleQuote(), initial, u"保存"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text || *text == note.content)
            co_return;
        QCoro::Task<bool> storing = storeArticleNoteEdit(note, *text);
        const bool stored = co_await boundTo(this, std::move(storing));
        if (stored || host_.closing())
            co_return;
        initial = *typed;
    }
}

// Writes the store first and the shown list after it, so a failure leaves notes_ as it was. The
// result has the same meaning as in storeArticleNote.
QCoro::Task<bool> ReaderArticleNotes::storeArticleNoteEdit(ArticleNote note, QString text)
{
    QCoro::Task<bool> updating = host_.services().annotations->updateArticleNote(
        note.id, text, host_.highlights().edit(u"edit article note"_s));
    if (!co_await boundTo(this, std::move(updating)))
        co_return false;
    if (host_.closing())
        co_return true;
    const QDateTime now = host_.services().clock->now();
    // The entry is found by id after the wait, because the list may have changed in between; if
    // the note has gone from it, nothing is replaced. Creation time and place in the list stay,
    // only the text and the update time are new.
    for (ArticleNote& entry : notes_) {
        if (entry.id == note.id) {
            entry = ArticleNote{.id = note.id,
                                .articleId = note.articleId,
                                .content = text,
                                .createdAt = note.createdAt,
                                .updatedAt = now};
        }
    }
    host_.rebuild();
    syncArticleNotesToWebView();
    co_return true;
}

// The note leaves the list and the page before the store is asked, so the user sees the deletion
// at once. The check and the removal have no wait between them: a second deletion of the same note
// finds it gone and ends without another call to the store.
QCoro::Task<> ReaderArticleNotes::deleteArticleNoteWithUndo(ArticleNote note)
{
    const bool present = articleNoteById(notes_, note.id).has_value();
    if (!present)
        co_return;
    notes_.removeIf([&](const ArticleNote& entry) { return entry.id == note.id; });
    host_.rebuild();
    syncArticleNotesToWebView();
    AnnotationEdit edit = host_.highlights().edit(u"delete article note"_s);
    // The undo holds its own copy of the note, since the entry in notes_ is already removed when
    // it can be chosen.
    edit.undo = AnnotationUndo{.text = u"已删除想法"_s, .restore = [this, note] {
                                   startDetached(undoArticleNoteDelete(note), kArticleNotesTag);
                               }};
    QCoro::Task<bool> deleting = host_.services().annotations->deleteArticleNote(note.id, std::move(edit));
    // The deletion is logged only after the store has confirmed it.
    if (!co_await boundTo(this, std::move(deleting)))
        co_return;
    UnifiedLog::behavior(u"article_note_deleted"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.config().article.id)},
                                                          {"noteId", utf8(note.id)}}});
}

QCoro::Task<> ReaderArticleNotes::undoArticleNoteDelete(ArticleNote note)
{
    const QString articleId = host_.config().article.id;
    // A new note with the same text: the deleted one stays deleted for sync.
    QCoro::Task<std::optional<ArticleNote>> adding = host_.services().annotations->addArticleNote(
        articleId, note.content, host_.highlights().edit(u"restore article note"_s));
    const std::optional<ArticleNote> made = co_await boundTo(this, std::move(adding));
    // When the text could not be written again, the list stays without the note.
    if (!made)
        co_return;
    // The restored note is a new record, so the list is read from the store instead of putting the
    // old entry back in.
    QCoro::Task<> showing = showArticleNotesWith(*made);
    co_await boundTo(this, std::move(showing));
}

QCoro::Task<bool> ReaderArticleNotes::saveOutlineAsNote(QString text)
{
    const QString articleId = host_.config().article.id;
    // The tag follows after a blank line: the text "abc" is stored as "abc", an empty line and
    // "#AI导读".
    QCoro::Task<std::optional<ArticleNote>> adding = host_.services().annotations->addArticleNote(
        articleId, text + kOutlineNoteTag, host_.highlights().edit(u"save outline as note"_s));
    const std::optional<ArticleNote> made = co_await boundTo(this, std::move(adding));
    if (!made)
        co_return false;
    QCoro::Task<> showing = showArticleNotesWith(*made);
    co_await boundTo(this, std::move(showing));
    // The toast comes after the list was refreshed and is left out while the reader closes; the
    // result is true all the same, because the note is stored.
    if (!host_.closing())
        host_.services().toast->show(&host_.hostWidget(), u"已将 AI 导读存入读后记"_s);
    co_return true;
}

QCoro::Task<> ReaderArticleNotes::showArticleNotesWith(ArticleNote made)
{
    const QString articleId = host_.config().article.id;
    QList<ArticleNote> notes;
    // The fresh list is built in a local variable, so notes_ keeps its old content during the wait
    // and is replaced in one step at the end.
    try {
        QCoro::Task<QList<ArticleNote>> reading = host_.services().annotationStore->articleNotesOf(articleId);
        notes = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        // Stored all the same: the list shows it in front of what it held.
        logCaught(kArticleNotesTag, u"reload article notes failed article="_s + articleId);
        notes = notes_;
        notes.prepend(made);
    }
    if (host_.closing())
        co_return;
    notes_ = std::move(notes);
    host_.rebuild();
    syncArticleNotesToWebView();
}

// Sends the whole list instead of a single change, so it must be called after notes_ has its final
// content. Adding, editing, deleting and reloading all end here.
void ReaderArticleNotes::syncArticleNotesToWebView()
{
    // One time for the whole list, so all notes are converted against the same moment.
    const QDateTime now = host_.services().clock->now();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ArticleNote& note : std::as_const(notes_))
        list.push_back(articleNoteToKernelJson(note, now));
    // The outer array holds the arguments of the script call: the page gets one argument, the list
    // itself, which is `[]` when there are no notes.
    host_.runPageScript(
        readerScriptCall(u"setArticleNotes", nlohmann::ordered_json::array({std::move(list)})));
}
