// The reader's side of the detail sheet and the notes screen: what they are opened with and what
// the reader does with their answers.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/reader/details/article_detail_sheet.h"
#include "app/features/reader/details/reader_details.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDetailsTag = u"Reader"_s;

} // namespace

// Each slot receives the reader as its argument, so nothing here holds on to a screen. A slot
// returns void and can't await, which is why the coroutines are started detached under the shared
// log tag.
void fillReaderDetailSlots(ReaderScreenSheets& sheets)
{
    sheets.openArticleDetail = [](ReaderScreen& reader) {
        startDetached(reader.openArticleDetailSheet(), kDetailsTag);
    };
    sheets.openArticleNotes = [](ReaderScreen& reader) {
        startDetached(reader.openNotesScreen(), kDetailsTag);
    };
}

// Reads the notes and collections first, then wires the sheet's answers back to the reader and
// waits for the sheet. The selection is dropped before the first suspension, so it is gone while
// the reads run.
QCoro::Task<> ReaderScreen::openArticleDetailSheet()
{
    dismissSelection();
    // A copy, because currentArticle() returns a reference to something progress saves and reloads
    // replace, and two suspensions follow.
    const Article article = currentArticle();
    QCoro::Task<QList<ArticleNote>> readingNotes = services_.repository->articleNotesOf(article.id);
    const QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    QCoro::Task<QList<Collection>> readingCollections =
        services_.repository->collectionsOfArticle(article.id);
    QList<Collection> collections = co_await boundTo(this, std::move(readingCollections));
    // One check covers both reads: the second needs only the repository and the copied article's
    // id, while everything below touches the screen's own state.
    if (disposing_)
        co_return;
    // The sheet may call back long after this point. The QPointer turns null when the screen is
    // destroyed, and each callback asks live() before it touches the reader.
    QPointer<ReaderScreen> self(this);
    ArticleDetailCallbacks callbacks{
        .onStarChanged =
            [self](bool starred) {
                // Built from the article as it is when the star changes, not from the copy taken
                // above, so progress saved while the sheet was open isn't rolled back.
                if (live(self))
                    self->progress_->replaceArticle(
                        self->currentArticle().copyWith(std::nullopt, std::nullopt, starred));
            },
        .onStatusChanged =
            [self](ArticleStatus status) {
                if (live(self))
                    self->progress_->statusSetByUser(status);
            },
        .onDelete =
            [self](ArticleDeleteDecision decision) {
                if (live(self))
                    startDetached(self->deleteArticleFromDetail(decision), kDetailsTag);
            },
        .onOpenOriginal = {},
        .onEditContent =
            [self] {
                if (live(self))
                    startDetached(self->editArticleContent(), kDetailsTag);
            },
        .onFindInText =
            [self] {
                if (live(self))
                    self->enterSearchMode();
            },
        .onShare = {},
    };
    // For an article without a URL, onOpenOriginal stays empty.
    if (!article.url.isEmpty()) {
        callbacks.onOpenOriginal = [self] {
            if (live(self))
                self->openOriginalUrl();
        };
    }
    // Only the embedded reader gets a share callback; elsewhere onShare stays empty.
    if (config_.embedded) {
        callbacks.onShare = [self] {
            if (live(self))
                startDetached(self->openArticleShareSheet(), kDetailsTag);
        };
    }
    // The note count is worked out from the highlights together with the article notes, so it is
    // not simply notes.size().
    ArticleDetailInputs inputs{.article = article,
                               .options = effectiveOptions(),
                               .highlightCount = static_cast<int>(highlights_.size()),
                               .noteCount = articleThoughtCount(highlights_, notes),
                               .collections = std::move(collections)};
    QCoro::Task<> showing =
        showArticleDetailSheet(*this, std::move(inputs), std::move(callbacks),
                               {.repository = services_.repository, .toast = services_.toast});
    co_await boundTo(this, std::move(showing));
}

// Reached from the detail sheet's delete answer. The id is copied up front, since both the
// progress save and the awaited delete can change what currentArticle() returns.
QCoro::Task<> ReaderScreen::deleteArticleFromDetail(ArticleDeleteDecision decision)
{
    const QString id = currentArticle().id;
    // The position is kept before the row goes, so leaving writes nothing onto a deleted article.
    progress_->saveProgressNow();
    // Purging goes through the recycle bin service; any other decision is an ordinary repository
    // delete.
    if (decision == ArticleDeleteDecision::purge) {
        QCoro::Task<> purging = services_.recycleBin->purge(id);
        co_await boundTo(this, std::move(purging));
    } else {
        QCoro::Task<> deleting = services_.repository->deleteArticle(id);
        co_await boundTo(this, std::move(deleting));
    }
    if (disposing_)
        co_return;
    // The workspace hears of the delete from the store and moves its pane to the next article.
    if (config_.embedded)
        co_return;
    Q_EMIT popRequested();
}

// Shows the notes screen, scrolls to the place it returns, then reloads the annotations and brings
// the page in line with them.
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
    // No percent means the reading position stays put. The scroll goes out before the rereads, so
    // it doesn't wait for the database.
    if (percent)
        runPageScript(readerScrollToPercentScript(*percent));
    // Read again whether or not a percent came back, because the notes screen is handed the
    // repository and the annotations service and may have changed rows.
    QCoro::Task<QList<Highlight>> readingHighlights = services_.repository->highlightsOf(articleId);
    QList<Highlight> highlights = co_await boundTo(this, std::move(readingHighlights));
    QCoro::Task<QList<ArticleNote>> readingNotes = services_.repository->articleNotesOf(articleId);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    if (disposing_)
        co_return;
    // Both lists are held in locals until the check has passed, then stored with no suspension
    // between, so highlights and notes are replaced together.
    highlights_ = std::move(highlights);
    articleNotes_ = std::move(notes);
    rebuild();
    syncArticleNotesToWebView();
    // Article notes go to the page in one call, highlight notes one highlight at a time. as_const
    // keeps the loop from detaching the shared Qt list.
    for (const Highlight& highlight : std::as_const(highlights_))
        syncHighlightNotesToWebView(highlight);
}
