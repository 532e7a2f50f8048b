/*
 * Carries out annotation writes for a screen and reports the outcome to it. Each public method
 * starts a task of the store, reduces it to a task without a result and hands it to run, or to
 * attempt in changeHighlight's case. attempt turns an exception into a log entry and a message,
 * while tellStored gives the success text and offers the undo. A value that such a task cannot
 * return travels through a shared optional, which stays empty when the write failed. siteShows
 * guards the messages, because the screen may leave while a write is awaited.
 */
#include "app/features/library/annotation_editor.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"
#include "app/features/library/annotation_store.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The update found no live highlight of the id.
class HighlightNotStored : public std::runtime_error {
public:
    HighlightNotStored()
        : std::runtime_error("the highlight is not stored")
    {}
};

bool siteShows(const AnnotationEditSite& site)
{
    // The owner is tested first, so `showing`, which may reach into the screen, is not called once
    // the owner is destroyed.
    return site.owner && (!site.showing || site.showing());
}

QString failureTextOf(const AnnotationEdit& edit, std::exception_ptr failure)
{
    if (!edit.userFacingPrefix)
        return edit.failureText;
    // Rethrowing recovers the type behind the pointer. Only a UserFacingError adds its own message
    // to the prefix; other failures get the fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& userFacing) {
        return *edit.userFacingPrefix + userFacing.message();
    } catch (...) {
        return edit.failureText;
    }
}

// Reduces a task with a value to the plain one that run takes and leaves the value in `result`. If
// `writing` throws, the assignment is not reached and `result` stays empty.
template <typename T>
QCoro::Task<> keepingResult(QCoro::Task<T> writing, std::shared_ptr<std::optional<T>> result)
{
    *result = co_await std::move(writing);
}

QCoro::Task<> updatingHighlight(QCoro::Task<std::optional<Highlight>> updating, bool goneIsFailure)
{
    const std::optional<Highlight> written = co_await std::move(updating);
    // The store reports a missing highlight as an empty answer, not as an exception. Throwing here
    // sends it down attempt's failure path; without the flag the edit counts as stored and its
    // done text is told.
    if (!written && goneIsFailure)
        throw HighlightNotStored();
}

QCoro::Task<> changingHighlight(AnnotationStore& store, QString articleId, QString highlightId,
                                std::function<std::optional<Highlight>(const Highlight&)> change,
                                bool goneIsFailure, std::shared_ptr<std::optional<Highlight>> result)
{
    QCoro::Task<QList<Highlight>> reading = store.highlightsOf(articleId);
    const QList<Highlight> highlights = co_await std::move(reading);
    const auto found = std::find_if(highlights.begin(), highlights.end(),
                                    [&](const Highlight& highlight) { return highlight.id == highlightId; });
    if (found == highlights.end())
        co_return;
    // When `change` declines, the task ends normally with `result` still empty, which
    // changeHighlight reads as no edit.
    std::optional<Highlight> changed = change(*found);
    if (!changed)
        co_return;
    // The read and this update are separate store calls, so the highlight can be removed in
    // between; the update then answers none.
    QCoro::Task<std::optional<Highlight>> updating = store.updateHighlight(*changed);
    *result = co_await std::move(updating);
    if (!*result && goneIsFailure)
        throw HighlightNotStored();
}

} // namespace

AnnotationEditor::AnnotationEditor(AnnotationStore& store)
    : store_(store)
{}

QCoro::Task<bool> AnnotationEditor::attempt(QCoro::Task<> writing, const AnnotationEdit& edit)
{
    std::exception_ptr failure;
    try {
        co_await std::move(writing);
    } catch (const std::exception&) {
        logCaught(edit.site.logTag, edit.operation + u" failed ("_s + edit.subject + u")"_s);
        // current_exception gives the exception only while the handler runs, so it is kept here
        // for the telling below. An exception not derived from std::exception is not caught and
        // reaches the awaiting caller.
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    const AnnotationEditSite& site = edit.site;
    if (siteShows(site)) {
        site.toast(failureTextOf(edit, failure));
        if (site.afterFailure)
            site.afterFailure();
    }
    co_return false;
}

void AnnotationEditor::tellStored(const AnnotationEdit& edit)
{
    const AnnotationEditSite& site = edit.site;
    if (!siteShows(site))
        return;
    if (!edit.doneText.isEmpty())
        site.toast(edit.doneText);
    // The undo holds its own copies of the site and of `restore`, since `edit` ends with the
    // coroutine and the tap can come later.
    if (edit.undo && site.offerUndo) {
        // The tap may come after the screen left.
        site.offerUndo(edit.undo->text, [site, restore = edit.undo->restore] {
            if (siteShows(site))
                restore();
        });
    }
}

QCoro::Task<bool> AnnotationEditor::run(QCoro::Task<> writing, AnnotationEdit edit)
{
    // attempt takes the edit by reference; this coroutine's own copy outlives the await and is
    // read again for tellStored.
    QCoro::Task<bool> attempting = attempt(std::move(writing), edit);
    const bool stored = co_await std::move(attempting);
    if (stored)
        tellStored(edit);
    co_return stored;
}

QCoro::Task<bool> AnnotationEditor::addHighlight(QString articleId, Highlight highlight, AnnotationEdit edit)
{
    auto result = std::make_shared<std::optional<Highlight>>();
    QCoro::Task<Highlight> adding = store_.addHighlight(articleId, highlight);
    QCoro::Task<bool> running = run(keepingResult(std::move(adding), result), std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<bool> AnnotationEditor::updateHighlight(Highlight highlight, AnnotationEdit edit)
{
    // The arguments of run may be evaluated in either order. goneIsFailure is a plain bool, which
    // moving the edit leaves unchanged, so both orders read the same value.
    QCoro::Task<std::optional<Highlight>> updating = store_.updateHighlight(highlight);
    QCoro::Task<bool> running =
        run(updatingHighlight(std::move(updating), edit.goneIsFailure), std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<Highlight>>
AnnotationEditor::changeHighlight(QString articleId, QString highlightId,
                                  std::function<std::optional<Highlight>(const Highlight&)> change,
                                  AnnotationEdit edit)
{
    auto result = std::make_shared<std::optional<Highlight>>();
    QCoro::Task<> changing =
        changingHighlight(store_, articleId, highlightId, std::move(change), edit.goneIsFailure, result);
    // attempt is used instead of run because its true only says that nothing was thrown, which
    // also holds when there was nothing to change. `result` decides whether success is told.
    QCoro::Task<bool> attempting = attempt(std::move(changing), edit);
    co_await std::move(attempting);
    // Nothing to change is no edit: nothing is told.
    const std::optional<Highlight> stored = *result;
    if (stored)
        tellStored(edit);
    co_return stored;
}

QCoro::Task<bool> AnnotationEditor::removeHighlight(QString highlightId, AnnotationEdit edit)
{
    // The store finishes normally when the highlight is already gone, so a repeated removal is
    // told as done.
    QCoro::Task<> removing = store_.removeHighlight(highlightId);
    QCoro::Task<bool> running = run(std::move(removing), std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<ArticleNote>> AnnotationEditor::addArticleNote(QString articleId, QString content,
                                                                         AnnotationEdit edit)
{
    auto result = std::make_shared<std::optional<ArticleNote>>();
    QCoro::Task<ArticleNote> adding = store_.addArticleNote(articleId, content);
    QCoro::Task<bool> running = run(keepingResult(std::move(adding), result), std::move(edit));
    co_await std::move(running);
    const std::optional<ArticleNote> stored = *result;
    co_return stored;
}

QCoro::Task<bool> AnnotationEditor::updateArticleNote(QString noteId, QString content, AnnotationEdit edit)
{
    QCoro::Task<> updating = store_.updateArticleNote(noteId, content);
    QCoro::Task<bool> running = run(std::move(updating), std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<bool> AnnotationEditor::deleteArticleNote(QString noteId, AnnotationEdit edit)
{
    QCoro::Task<> deleting = store_.deleteArticleNote(noteId);
    QCoro::Task<bool> running = run(std::move(deleting), std::move(edit));
    co_return co_await std::move(running);
}
