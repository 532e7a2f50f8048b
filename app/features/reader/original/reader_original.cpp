// The reader's ways to the article's source page and to its content editor.

#include "app/features/reader/original/reader_original.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/original/article_content_editor_screen.h"
#include "app/features/reader/reader_host.h"
#include "app/ui/app_toast.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Passed to startDetached with the browsing task, which no caller awaits.
const QString kReaderOriginalTag = u"Reader"_s;

// Asks before the current body is overwritten. The two closing actions carry the answers: true for
// "重新抓取", false for "取消".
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
    // A sheet that ends without an answer holds no value and counts as a refusal, so only the
    // primary action leads to a recapture.
    co_return answer.value_or(false);
}

// Plain reading of the source page: its answer changes nothing here.
QCoro::Task<> browseSourcePage(QCoro::Task<bool> browsing)
{
    co_await std::move(browsing);
}

} // namespace

ReaderOriginal::ReaderOriginal(ReaderHost& host)
    : host_(host)
{}

// Checks the two things that opening needs and reports whichever is missing: a toast for a URL
// that is not http(s), slotMissing for an unset openOriginalWeb. Callers must stop on false,
// because they then call openOriginalWeb without testing it again.
bool ReaderOriginal::sourcePageAvailable()
{
    if (!tryParseHttpUrl(host_.currentArticle().url)) {
        host_.services().toast->show(&host_.hostWidget(), u"原文链接不可用"_s);
        return false;
    }
    if (!host_.services().openOriginalWeb) {
        host_.slotMissing(u"the source page"_s);
        return false;
    }
    return true;
}

void ReaderOriginal::openOriginalUrl()
{
    if (!sourcePageAvailable())
        return;
    QCoro::Task<bool> browsing =
        host_.services().openOriginalWeb(&host_.hostWidget(), host_.currentArticle(), false, false);
    // Nothing here waits for the page to close, so the method returns at once and the task runs
    // detached. browseSourcePage turns the Task<bool> into a Task<> by dropping the answer.
    startDetached(browseSourcePage(std::move(browsing)), kReaderOriginalTag);
}

// Runs in a fixed order: check the URL, ask, open the page with capture and replace on, reload.
// After both the sheet and the page, closing() is read again, since the reader may have begun to
// close during the wait.
QCoro::Task<> ReaderOriginal::recaptureFromWeb()
{
    if (!sourcePageAvailable())
        co_return;
    QCoro::Task<bool> asking = confirmRecapture(&host_.hostWidget());
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed || host_.closing())
        co_return;
    // A copy taken after the sheet has closed, so the log entry and the source page speak of the
    // same article even if the host's current one changes later.
    const Article article = host_.currentArticle();
    // The URL goes through urlForLog before it is logged, not in its raw form.
    UnifiedLog::behavior(
        u"reader_recapture_started"_s,
        {.input = nlohmann::ordered_json{{"articleId", article.id.toStdString()},
                                         {"url", ParseService::urlForLog(article.url).toStdString()}}});
    QCoro::Task<bool> browsing = host_.services().openOriginalWeb(&host_.hostWidget(), article, true, true);
    // The answer is dropped on purpose: a body can have been stored even when the page closes with
    // false, so the reload below must not depend on it.
    co_await boundTo(this, std::move(browsing));
    if (host_.closing())
        co_return;
    QCoro::Task<> reloading = host_.reloadArticleContent();
    co_await std::move(reloading);
}

QCoro::Task<> ReaderOriginal::editArticleContent()
{
    const ReaderScreenServices& services = host_.services();
    QCoro::Task<bool> editing = openArticleContentEditor(
        &host_.hostWidget(), host_.currentArticle(),
        {.repository = services.repository, .theme = services.theme, .toast = services.toast});
    // Unlike a recapture, the answer decides here: an editor left without saving gives false, and
    // the page stays as it is, with no reload.
    const bool saved = co_await boundTo(this, std::move(editing));
    if (!saved || host_.closing())
        co_return;
    QCoro::Task<> reloading = host_.reloadArticleContent();
    co_await std::move(reloading);
}
