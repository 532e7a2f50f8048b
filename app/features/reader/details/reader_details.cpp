// The reader's side of the detail sheet and the notes screen: what they are opened with and what
// the reader does with their answers.

#include "app/features/reader/details/reader_details.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/reader/details/article_detail_sheet.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_highlights.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDetailsTag = u"Reader"_s;

} // namespace

// The slots return nothing, so the two tasks are started detached instead of awaited: a caller
// does not learn when the sheet or the notes screen closes.
void fillReaderDetailSlots(ReaderScreenSheets& sheets)
{
    sheets.openArticleDetail = [](ReaderScreen& reader) {
        startDetached(reader.tools().details->openArticleDetailSheet(), kDetailsTag);
    };
    sheets.openArticleNotes = [](ReaderScreen& reader) {
        startDetached(reader.tools().notes->openNotesScreen(), kDetailsTag);
    };
}

ReaderDetails::ReaderDetails(ReaderHost& host, ReaderDetailActions actions)
    : host_(host)
    , actions_(std::move(actions))
{}

// Backs the check the sheet's callbacks make: this object can still exist while its host is
// already closing, and then an answer must no longer act.
bool ReaderDetails::live() const
{
    return !host_.closing();
}

QCoro::Task<> ReaderDetails::openArticleDetailSheet()
{
    host_.dismissSelection();
    // Held by value across the waits below, so both reads and the sheet itself speak of the same
    // article even if the host's current article changes meanwhile.
    const Article article = host_.currentArticle();
    QCoro::Task<QList<ArticleNote>> readingNotes =
        host_.services().annotationStore->articleNotesOf(article.id);
    // The code after each wait reaches through host_, so the waits are bound to this object's
    // lifetime.
    const QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
    QCoro::Task<QList<Collection>> readingCollections =
        host_.services().collections->collectionsOfArticle(article.id);
    QList<Collection> collections = co_await boundTo(this, std::move(readingCollections));
    // The host may have begun to close during either read; without this test the sheet would open
    // over a reader that is going away.
    if (host_.closing())
        co_return;
    QPointer<ReaderDetails> self(this);
    // The pointer is tested before live() because live() itself reads a member of the object. Each
    // callback takes its own copy of this check, as it runs long after this point, when the reader
    // may be gone.
    const auto liveSelf = [self] {
        return self && self->live();
    };
    ArticleDetailCallbacks callbacks{
        .onStarChanged =
            [self, liveSelf](bool starred) {
                // Starts from the host's article at the moment of the click, not from the copy the
                // sheet was opened with, so a status set in the sheet before the star is not put
                // back to its old value.
                if (liveSelf())
                    self->host_.progress().replaceArticle(
                        self->host_.currentArticle().copyWith(std::nullopt, std::nullopt, starred));
            },
        .onStatusChanged =
            [self, liveSelf](ArticleStatus status) {
                if (liveSelf())
                    self->host_.progress().statusSetByUser(status);
            },
        .onDelete =
            [self, liveSelf](ArticleDeleteDecision decision) {
                if (liveSelf())
                    startDetached(self->deleteArticleFromDetail(decision), kDetailsTag);
            },
        .onOpenOriginal = {},
        .onEditContent =
            [self, liveSelf] {
                if (liveSelf())
                    self->actions_.editContent();
            },
        .onFindInText =
            [self, liveSelf] {
                if (liveSelf())
                    self->actions_.findInText();
            },
        .onShare = {},
    };
    // Without a URL the callback stays an empty std::function, which tests false and throws when
    // called. Sharing below is treated alike for a reader that is not embedded.
    if (!article.url.isEmpty()) {
        callbacks.onOpenOriginal = [self, liveSelf] {
            if (liveSelf())
                self->actions_.openOriginal();
        };
    }
    if (host_.config().embedded) {
        callbacks.onShare = [self, liveSelf] {
            if (liveSelf())
                self->actions_.share();
        };
    }
    // Read only after the waits, so highlights that changed during them are counted. The reference
    // points into the host's own list and is used up before the next wait.
    const QList<Highlight>& highlights = host_.highlights().list();
    ArticleDetailInputs inputs{.article = article,
                               .options = host_.effectiveOptions(),
                               .highlightCount = static_cast<int>(highlights.size()),
                               .noteCount = articleThoughtCount(highlights, notes),
                               .collections = std::move(collections)};
    QCoro::Task<> showing =
        showArticleDetailSheet(host_.hostWidget(), std::move(inputs), std::move(callbacks),
                               {.repository = host_.services().repository,
                                .collections = host_.services().collections,
                                .annotationStore = host_.services().annotationStore,
                                .toast = host_.services().toast});
    co_await boundTo(this, std::move(showing));
}

QCoro::Task<> ReaderDetails::deleteArticleFromDetail(ArticleDeleteDecision decision)
{
    // Copied before anything is deleted, because the current article may become another one once
    // the delete is known.
    const QString id = host_.currentArticle().id;
    // The position is kept before the row goes, so leaving writes nothing onto a deleted article.
    host_.progress().saveProgressNow();
    ArticleRepository& repository = *host_.services().repository;
    if (decision == ArticleDeleteDecision::purge) {
        QCoro::Task<> purging = host_.services().recycleBin->purge(id);
        co_await boundTo(this, std::move(purging));
    } else {
        QCoro::Task<> deleting = repository.deleteArticle(id);
        co_await boundTo(this, std::move(deleting));
    }
    // Closing may have started during the delete; the reader is then not asked to close a second
    // time.
    if (host_.closing())
        co_return;
    // The workspace hears of the delete from the store and moves its pane to the next article.
    if (host_.config().embedded)
        co_return;
    actions_.close();
}
