// The reader's ways to the article's source page and to its content editor.
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/article_content_editor_screen.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/app_toast.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

const QString kReaderOriginalTag = u"Reader"_s;

QCoro::Task<bool> confirmRecapture(QWidget* context)
{
    VaskBodyBuilder body = [](VaskSheetScope&) -> QWidget* {
        auto* label = new QLabel(
            u"将用内置浏览器重新抓取原文并覆盖当前正文（划线与想法保留）。如果你手动编辑过正文，编辑内容会被覆盖。"_s);
        label->setWordWrap(true);
        label->setFont(AppTheme::font(14));
        AppTheme::setRole(label, WidgetRole::muted);
        return label;
    };
    VaskSheetOptions options{.title = u"重新抓取这篇？"_s,
                             .showClose = false,
                             .actions = {VaskAction::closing(u"重新抓取"_s, VaskActionStyle::Primary, true),
                                         VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the sheet without an answer counts as a refusal, so only the primary action, which
    // closes it with true, lets the body be overwritten.
    co_return answer.value_or(false);
}

// Plain reading of the source page: its answer changes nothing here.
QCoro::Task<> browseSourcePage(QCoro::Task<bool> browsing)
{
    co_await std::move(browsing);
}

} // namespace

void ReaderScreen::onOpenOriginal()
{
    openOriginalUrl();
}

void ReaderScreen::onRecapture()
{
    // The caller does not wait: the coroutine runs detached and checks disposing_ itself after its
    // waits.
    startDetached(recaptureFromWeb(), kReaderOriginalTag);
}

// Opens the source page for reading: both flags are false, so nothing is captured or replaced. The
// link is checked before the slot, so an unusable link gets its own message even while the slot is
// empty.
void ReaderScreen::openOriginalUrl()
{
    if (!tryParseHttpUrl(currentArticle().url)) {
        services_.toast->show(this, u"原文链接不可用"_s);
        return;
    }
    if (!services_.openOriginalWeb) {
        slotMissing(u"the source page"_s);
        return;
    }
    QCoro::Task<bool> browsing = services_.openOriginalWeb(this, currentArticle(), false, false);
    startDetached(browseSourcePage(std::move(browsing)), kReaderOriginalTag);
}

// Confirms, lets the source page capture and replace the body, then builds the reader's page
// again. The link and the slot are checked first, so nobody is asked to confirm a capture that
// cannot start.
QCoro::Task<> ReaderScreen::recaptureFromWeb()
{
    if (!tryParseHttpUrl(currentArticle().url)) {
        services_.toast->show(this, u"原文链接不可用"_s);
        co_return;
    }
    if (!services_.openOriginalWeb) {
        slotMissing(u"the source page"_s);
        co_return;
    }
    QCoro::Task<bool> asking = confirmRecapture(this);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    // The screen may have begun closing while the sheet was open, so a yes alone is not enough to
    // go on.
    if (!confirmed || disposing_)
        co_return;
    // One copy, taken after the wait, gives the log entry and the source page the same article.
    const Article article = currentArticle();
    UnifiedLog::behavior(
        u"reader_recapture_started"_s,
        {.input = nlohmann::ordered_json{{"articleId", article.id.toStdString()},
                                         {"url", ParseService::urlForLog(article.url).toStdString()}}});
    QCoro::Task<bool> browsing = services_.openOriginalWeb(this, article, true, true);
    // The result tells only how the user left, so it is dropped and the reload follows either way.
    co_await boundTo(this, std::move(browsing));
    if (disposing_)
        co_return;
    QCoro::Task<> reloading = reloadArticleContent();
    co_await std::move(reloading);
}

QCoro::Task<> ReaderScreen::editArticleContent()
{
    QCoro::Task<bool> editing = openArticleContentEditor(
        this, currentArticle(),
        {.repository = services_.repository, .theme = services_.theme, .toast = services_.toast});
    const bool saved = co_await boundTo(this, std::move(editing));
    // Unlike a recapture, leaving the editor without saving does not rebuild the page.
    if (!saved || disposing_)
        co_return;
    // Reads the article from the repository again by its id, as the one held here predates the
    // edit.
    QCoro::Task<> reloading = reloadArticleContent();
    co_await std::move(reloading);
}
