// The article notes screen's writes: thoughts on highlights stored through the highlight, notes on
// the whole article through their own calls, the two confirmations and the copies. Nothing runs
// on after the screen was left.

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/notes_screen/article_notes_text.h"
#include "app/features/reader/reader_dialog.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/ui/app_toast.h"
#include "app/ui/note_input_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// Runs the note flows as coroutines: ask for text or a confirmation, write through the annotation
// editor, read the store again, rebuild the list, then confirm with a message. The two lists are
// changed only by the reloads, so the page shows what was read from the store and not what was
// typed. A wait can end with the screen destroyed or merely left; boundTo deals with the first and
// a check of closed_ with the second. As a wait can also see the highlights replaced, they are
// looked up by id again.
const QString kNotesActionsTag = u"ArticleNotesScreen"_s;

} // namespace

// Gives nothing when the sheet returned nothing and also when the screen was left meanwhile, so
// callers have one case to handle. The text comes back as typed, which lets a failed write offer
// exactly that again.
QCoro::Task<std::optional<QString>> ArticleNotesScreen::askForNote(QString quote, QString initialText,
                                                                   QString confirmLabel)
{
    NoteInputRequest request{.quote = std::move(quote),
                             .accent = accent(),
                             .background = inputs_.options.skin().background(),
                             .ink = ink(),
                             .initialText = std::move(initialText),
                             .confirmLabel = std::move(confirmLabel)};
    QCoro::Task<std::optional<QString>> asking = showNoteInputSheet(this, std::move(request));
    std::optional<QString> typed = co_await boundTo(this, std::move(asking));
    if (closed_)
        co_return std::nullopt;
    co_return typed;
}

// A yes counts only while the screen is open, so the delete flows need no check of closed_ of
// their own after asking.
QCoro::Task<bool> ArticleNotesScreen::confirmDelete(QString message)
{
    QCoro::Task<bool> asking =
        confirmReaderDeletion(this, inputs_.options, u"删除想法"_s, std::move(message));
    const bool yes = co_await boundTo(this, std::move(asking));
    co_return yes && !closed_;
}

// Made anew for each write. The callbacks read closed_ when they are called and not now, because
// the screen may be left while the write runs. The subject is the article's id for writes to
// highlights too.
AnnotationEdit ArticleNotesScreen::annotationEdit(const QString& operation)
{
    return {.site = {.owner = this,
                     .logTag = kNotesActionsTag,
                     .toast = [this](const QString& text) { services_.toast->show(this, text); },
                     .showing =
                         [this] {
                             return !closed_;
                         }},
            .operation = operation,
            .subject = inputs_.article.id};
}

void ArticleNotesScreen::copyText(const QString& text, const QString& toast)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    services_.toast->show(this, toast);
}

// Works from the lists in memory, so highlights whose cards still wait for a batch are included.
void ArticleNotesScreen::copyAllNotesMarkdown()
{
    copyText(articleNotesMarkdown(inputs_.article, notes_, highlights_), u"已复制全部笔记为 Markdown"_s);
}

// --- reloading -------------------------------------------------------------------------------

QCoro::Task<> ArticleNotesScreen::reloadArticleNotes()
{
    // Reads the article notes alone and rebuilds even after a failed read: the old notes then
    // stay, but loading_ must still end or the spinner would never go away.
    const QString articleId = inputs_.article.id;
    std::optional<QList<ArticleNote>> loaded;
    try {
        QCoro::Task<QList<ArticleNote>> reading = services_.annotationStore->articleNotesOf(articleId);
        loaded = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        // Passed on so that nothing below runs, since that touches members of the screen. The
        // clause stands before the general one so that a vanished owner is not logged as a failed
        // read.
        throw;
    } catch (const std::exception&) {
        logCaught(kNotesActionsTag, u"article notes not loaded: "_s, {.level = LogLevel::Warn});
    }
    if (closed_)
        co_return;
    if (loaded)
        notes_ = std::move(*loaded);
    loading_ = false;
    rebuildList();
}

// Both reads must succeed before either list changes. If the second one fails, the highlights just
// read are dropped as well and the page stays as it was.
QCoro::Task<> ArticleNotesScreen::reloadAll()
{
    const QString articleId = inputs_.article.id;
    QList<Highlight> highlights;
    QList<ArticleNote> notes;
    try {
        QCoro::Task<QList<Highlight>> readingHighlights = services_.annotationStore->highlightsOf(articleId);
        highlights = co_await boundTo(this, std::move(readingHighlights));
        QCoro::Task<QList<ArticleNote>> readingNotes = services_.annotationStore->articleNotesOf(articleId);
        notes = co_await boundTo(this, std::move(readingNotes));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kNotesActionsTag, u"annotations not reloaded: "_s, {.level = LogLevel::Warn});
        co_return;
    }
    if (closed_)
        co_return;
    // Assigned and rebuilt with no wait in between, so a pending card batch cannot meet the new
    // highlights with the old cardsBuilt_.
    highlights_ = highlightsByPosition(std::move(highlights));
    notes_ = std::move(notes);
    loading_ = false;
    rebuildList();
}

// --- notes on the article --------------------------------------------------------------------

QCoro::Task<> ArticleNotesScreen::createArticleNote()
{
    // Each round asks once and tries one write. The loop ends when there is no text, when the note
    // is stored or when the screen was left; a failed write goes round again.
    for (QString initial;;) {
        QCoro::Task<std::optional<QString>> asking = askForNote(titleQuote(), initial, u"发布"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        // text is what gets stored, typed is what a failed write offers again. Reading *typed
        // further down relies on text being empty whenever typed is.
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        const QString articleId = inputs_.article.id;
        QCoro::Task<std::optional<ArticleNote>> adding =
            services_.annotations->addArticleNote(articleId, *text, annotationEdit(u"add article note"_s));
        const std::optional<ArticleNote> made = co_await boundTo(this, std::move(adding));
        if (closed_)
            co_return;
        if (!made) {
            initial = *typed;
            continue;
        }
        // The new note is not appended to notes_ here; reading the store again keeps the list in
        // the store's order.
        QCoro::Task<> reloading = reloadArticleNotes();
        co_await boundTo(this, std::move(reloading));
        if (!closed_)
            services_.toast->show(this, u"已记入读后记"_s);
        co_return;
    }
}

QCoro::Task<> ArticleNotesScreen::editArticleNote(ArticleNote note)
{
    // note is the coroutine's own copy, since a rebuildList during the waits deletes the card that
    // started the edit. Its content fills the first sheet only; later rounds start from what was
    // typed.
    for (QString initial = note.content;;) {
        QCoro::Task<std::optional<QString>> asking = askForNote(titleQuote(), initial, u"保存"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        // Stored even when unchanged.
        QCoro::Task<bool> updating =
            services_.annotations->updateArticleNote(note.id, *text, annotationEdit(u"edit article note"_s));
        const bool stored = co_await boundTo(this, std::move(updating));
        if (closed_)
            co_return;
        if (!stored) {
            initial = *typed;
            continue;
        }
        QCoro::Task<> reloading = reloadArticleNotes();
        co_await boundTo(this, std::move(reloading));
        if (!closed_)
            services_.toast->show(this, u"已更新想法"_s);
        co_return;
    }
}

QCoro::Task<> ArticleNotesScreen::deleteArticleNote(ArticleNote note)
{
    QCoro::Task<bool> asking = confirmDelete(u"确定要删除这条想法吗？"_s);
    if (!co_await boundTo(this, std::move(asking)))
        co_return;
    QCoro::Task<bool> deleting =
        services_.annotations->deleteArticleNote(note.id, annotationEdit(u"delete article note"_s));
    // A failed delete simply ends here, as there is no typed text to offer again.
    if (!co_await boundTo(this, std::move(deleting)) || closed_)
        co_return;
    QCoro::Task<> reloading = reloadArticleNotes();
    co_await boundTo(this, std::move(reloading));
    if (!closed_)
        snackBar_->showMessage(u"已删除想法"_s, {}, accent(), nullptr, kDeletedNoteSnack);
}

// --- thoughts on highlights ------------------------------------------------------------------

QCoro::Task<bool> ArticleNotesScreen::storeHighlightNotes(QString highlightId,
                                                          std::function<bool(QList<HighlightNote>&)> change)
{
    // found points into highlights_, which a reload replaces, so it must not be used after the
    // first co_await.
    const auto found = std::find_if(highlights_.cbegin(), highlights_.cend(),
                                    [&](const Highlight& entry) { return entry.id == highlightId; });
    if (found == highlights_.cend())
        co_return false;
    // The change works on a copy, so a failed write leaves highlights_ untouched. With 2 thoughts
    // and one appended, the copy holds 3, the whole highlight is stored with 3, and highlights_
    // follows only through reloadAll.
    QList<HighlightNote> notes = found->notes;
    if (!change(notes))
        co_return false;
    const Highlight changed = found->copyWith({.updatedAt = services_.clock->now(), .notes = notes});
    QCoro::Task<bool> updating =
        services_.annotations->updateHighlight(changed, annotationEdit(u"update highlight notes"_s));
    // A false result covers four cases: highlight not found, change refused, write failed, screen
    // left. Callers that must tell them apart look at closed_ or keep a flag of their own.
    if (!co_await boundTo(this, std::move(updating)) || closed_)
        co_return false;
    QCoro::Task<> reloading = reloadAll();
    co_await boundTo(this, std::move(reloading));
    // A failed reload still counts as stored; otherwise the caller would ask again and the thought
    // could be stored twice.
    co_return !closed_;
}

QCoro::Task<> ArticleNotesScreen::createHighlightNote(QString highlightId)
{
    for (QString initial;;) {
        // Searched anew in each round, as highlights_ may have been replaced during the sheet or
        // the write. The iterator is last used for the quote, before the first wait.
        const auto found = std::find_if(highlights_.cbegin(), highlights_.cend(),
                                        [&](const Highlight& entry) { return entry.id == highlightId; });
        if (found == highlights_.cend())
            co_return;
        QCoro::Task<std::optional<QString>> asking = askForNote(found->quote, initial, u"发布"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        // The library's one counter: two thoughts within a millisecond still differ.
        const HighlightNote made{.id = services_.annotationStore->newHighlightNoteId(),
                                 .content = *text,
                                 .createdAt = services_.clock->now(),
                                 .updatedAt = std::nullopt};
        QCoro::Task<bool> storing = storeHighlightNotes(highlightId, [made](QList<HighlightNote>& notes) {
            notes.append(made);
            return true;
        });
        if (co_await boundTo(this, std::move(storing))) {
            services_.toast->show(this, u"已记入想法"_s);
            co_return;
        }
        if (closed_)
            co_return;
        // Reached after a failed write, but also when the highlight is gone; in that case the
        // search at the top of the loop ends the flow.
        initial = *typed;
    }
}

QCoro::Task<> ArticleNotesScreen::editHighlightNote(QString highlightId, HighlightNote note)
{
    for (QString initial = note.content;;) {
        const auto found = std::find_if(highlights_.cbegin(), highlights_.cend(),
                                        [&](const Highlight& entry) { return entry.id == highlightId; });
        if (found == highlights_.cend())
            co_return;
        QCoro::Task<std::optional<QString>> asking = askForNote(found->quote, initial, u"保存"_s);
        const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
        const std::optional<QString> text = trimmedNoteText(typed);
        if (!text)
            co_return;
        const QDateTime now = services_.clock->now();
        // Tells a missing thought from a failed write, as both come back as false. Each round
        // starts with a fresh flag, and the lambda may refer to it because this coroutine's frame
        // lives on while it awaits the store.
        bool present = false;
        // An unchanged text is stored as well: its updated time moves.
        QCoro::Task<bool> storing = storeHighlightNotes(
            highlightId, [&present, id = note.id, text = *text, now](QList<HighlightNote>& notes) {
                for (HighlightNote& entry : notes) {
                    if (entry.id == id) {
                        entry = entry.copyWith(text, now);
                        present = true;
                        return true;
                    }
                }
                return false;
            });
        if (co_await boundTo(this, std::move(storing))) {
            services_.toast->show(this, u"已更新想法"_s);
            co_return;
        }
        // Gone meanwhile, or left: nothing to offer again.
        if (closed_ || !present)
            co_return;
        initial = *typed;
    }
}

QCoro::Task<> ArticleNotesScreen::deleteHighlightNote(QString highlightId, HighlightNote note)
{
    QCoro::Task<bool> asking = confirmDelete(u"确定要删除这条想法吗？（原文划线将保留）"_s);
    if (!co_await boundTo(this, std::move(asking)))
        co_return;
    // Matches by id, so another thought with the same text stays. The change is accepted even when
    // no id matched, and the highlight remains when its last thought is removed.
    QCoro::Task<bool> storing = storeHighlightNotes(highlightId, [id = note.id](QList<HighlightNote>& notes) {
        notes.removeIf([&](const HighlightNote& entry) { return entry.id == id; });
        return true;
    });
    if (co_await boundTo(this, std::move(storing)))
        services_.toast->show(this, u"已删除想法"_s);
}
