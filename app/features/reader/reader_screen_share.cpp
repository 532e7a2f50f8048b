// The reader's side of sharing the whole article: the body, the highlights and the article notes
// as they stand, handed to the share sheet in the reader's skin.

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/reader_files.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_skin.h"
#include "app/features/reader/share/article_share_sheet.h"
#include "app/features/reader/share/reader_share.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

void fillReaderShareSlots(ReaderScreenSheets& sheets)
{
    sheets.openShare = [](ReaderScreen& reader) {
        startDetached(reader.openArticleShareSheet(), u"Reader"_s);
    };
}

// Gathers the body and the notes one after the other, then shows the sheet; each wait is bound to
// the screen.
QCoro::Task<> ReaderScreen::openArticleShareSheet()
{
    dismissSelection();
    // A copy, so that the body, the notes and the sheet all concern the same article even if the
    // current one changes during a wait.
    const Article article = currentArticle();
    QString markdown;
    // With no content path, or no file behind it, the body stays empty and the sheet still opens.
    if (article.contentPath && QFileInfo::exists(*article.contentPath)) {
        // The path is copied into the lambda, which runs in the background and so must not reach
        // into the screen.
        QCoro::Task<QString> reading = runInBackground(
            [path = *article.contentPath] { return QString::fromUtf8(readReaderFile(path)); });
        markdown = co_await boundTo(this, std::move(reading));
    }
    QCoro::Task<QList<ArticleNote>> notesReading = services_.repository->articleNotesOf(article.id);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(notesReading));
    // Covers both waits above: a screen being closed opens no sheet.
    if (disposing_)
        co_return;
    ArticleShareInputs inputs{.article = article,
                              .markdown = std::move(markdown),
                              .highlights = highlights_,
                              .articleNotes = std::move(notes),
                              .skin = &ReaderSkin::byId(effectiveOptions().skin().id())};
    QCoro::Task<> showing = showArticleShareSheet(
        *this, std::move(inputs),
        {.share = services_.share, .toast = services_.toast, .tempDir = services_.tempDir});
    co_await boundTo(this, std::move(showing));
}
