// The reader's side of sharing the whole article: the body, the highlights and the article notes
// as they stand, handed to the share sheet in the reader's skin.

#include "app/features/reader/share/reader_share.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/share_service.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/options/reader_skin.h"
#include "app/features/reader/page/reader_files.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/features/reader/share/article_share_sheet.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kQuoteShareTag = u"Reader"_s;

} // namespace

void fillReaderShareSlots(ReaderScreenSheets& sheets)
{
    // The lambda captures nothing and takes the reader as an argument, so the slot is not tied to
    // one screen. The task runs detached: the slot does not wait for the sheet to close.
    sheets.openShare = [](ReaderScreen& reader) {
        startDetached(reader.tools().share->openArticleShareSheet(), u"Reader"_s);
    };
}

ReaderShare::ReaderShare(ReaderHost& host)
    : host_(host)
{}

// Collects the article's body and notes across two waits, then opens the sheet and waits for it to
// close. A missing path or file leaves the body empty, and the sheet still opens.
QCoro::Task<> ReaderShare::openArticleShareSheet()
{
    host_.dismissSelection();
    // A copy, so the body and the notes belong to one article even if the reader's current article
    // changes during the waits.
    const Article article = host_.currentArticle();
    QString markdown;
    if (article.contentPath && QFileInfo::exists(*article.contentPath)) {
        // The path is captured by value, so the background read touches nothing of this object or
        // of the host.
        QCoro::Task<QString> reading = runInBackground(
            [path = *article.contentPath] { return QString::fromUtf8(readReaderFile(path)); });
        markdown = co_await boundTo(this, std::move(reading));
    }
    QCoro::Task<QList<ArticleNote>> notesReading =
        host_.services().annotationStore->articleNotesOf(article.id);
    QList<ArticleNote> notes = co_await boundTo(this, std::move(notesReading));
    // The reader may have started closing during the waits, so this check has to come after them
    // and before a sheet is opened over its widget.
    if (host_.closing())
        co_return;
    // The highlights are taken here, after the waits, as they stand now. The sheet keeps the skin
    // as a bare pointer, so the object byId returns must outlive it.
    ArticleShareInputs inputs{.article = article,
                              .markdown = std::move(markdown),
                              .highlights = host_.highlights().list(),
                              .articleNotes = std::move(notes),
                              .skin = &ReaderSkin::byId(host_.effectiveOptions().skin().id())};
    const ReaderScreenServices& services = host_.services();
    QCoro::Task<> showing = showArticleShareSheet(
        host_.hostWidget(), std::move(inputs),
        {.share = services.share, .toast = services.toast, .tempDir = services.tempDir});
    co_await boundTo(this, std::move(showing));
}

void ReaderShare::copyArticleTitle()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(host_.currentArticle().title);
    host_.services().toast->show(&host_.hostWidget(), u"已复制标题"_s);
}

void ReaderShare::copyQuote(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    host_.services().toast->show(&host_.hostWidget(), u"已复制原文到剪贴板"_s);
}

void ReaderShare::shareQuote(const Highlight& highlight)
{
    shareText(highlightShareText(highlight, host_.currentArticle().title));
}

void ReaderShare::shareText(const QString& text)
{
    // Without a share service the request ends with a log line and no toast; shareQuote relies on
    // this check too.
    if (!host_.services().share) {
        UnifiedLog::info(kQuoteShareTag, u"sharing is not available"_s);
        return;
    }
    startDetached(host_.services().share->shareText(text), kQuoteShareTag);
}
