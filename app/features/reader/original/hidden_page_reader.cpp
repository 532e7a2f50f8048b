/*
 * Loads an address in a web page that is never shown and returns the article the capture scripts
 * find in it. The page's signals write to a LoadState shared with the loop in read, which polls
 * it, runs the extraction and sleeps until a result decodes or a deadline or failure ends the
 * attempt. Failures found here leave as ParseException with a text for the user; an error from
 * loading the script passes through as it is. Each read has its own page, which is deleted from
 * the event loop however the read ends.
 */
#include "app/features/reader/original/hidden_page_reader.h"

#include "account/src/log/unified_log.h"
#include "app/core/platform/site_web_profile.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/original_web_page.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"HiddenPageReader"_s;
constexpr std::chrono::milliseconds kLoadPoll{40};
// Counted from the start of the read, which includes getting the script. From then on extraction
// is tried even though the load has not finished.
constexpr std::chrono::milliseconds kReadWhileLoading{2500};
const QString kTimeoutText = u"读取网页超时，请稍后再试"_s;

// What the page's loads have come to so far; the page's signals write it.
struct LoadState {
    // Needed beside finishedOnce: a page that redirects by script starts loading again after a
    // finished load, and is then not treated as loaded.
    bool loading = false;
    bool finishedOnce = false;
    bool lastOk = false;
    int httpStatus = 0; // of the last main-frame load that the server answered with an error
};

// Deleted from the event loop: a page must not go inside one of its own signals.
struct LaterDelete {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using HiddenPage = std::unique_ptr<OriginalWebPage, LaterDelete>;

// The signal handlers share ownership of the state because the page is deleted later than the
// coroutine's frame; a signal in between still writes to a living object.
HiddenPage makePage(QWebEngineProfile& profile, const std::shared_ptr<LoadState>& state)
{
    // Nothing in a page nobody sees is handed to the system.
    HiddenPage page(new OriginalWebPage(&profile, [](const QUrl&) { return false; }));
    page->setAudioMuted(true);
    // A page that thinks it is seen runs its timers and builds its content as for a reader.
    page->setVisible(true);
    QObject::connect(page.get(), &QWebEnginePage::loadStarted, page.get(),
                     [state] { state->loading = true; });
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, page.get(), [state](bool ok) {
        state->loading = false;
        state->finishedOnce = true;
        state->lastOk = ok;
    });
    QObject::connect(page.get(), &QWebEnginePage::loadingChanged, page.get(),
                     [state](const QWebEngineLoadingInfo& info) {
                         // Clearing at each start keeps the error of an earlier address from being
                         // held against the page it led to. Failures outside the HTTP domain, such
                         // as an unknown host, leave 0 and show only in lastOk.
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                             state->httpStatus = 0;
                         else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                                  info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                             state->httpStatus = info.errorCode();
                     });
    return page;
}

// The reason a page that loaded and answered an error status gives the user.
QString httpFailureText(int status)
{
    // Only these two statuses ask the user to sign in; a 404, for example, gives the general text
    // with "HTTP 404" in it.
    if (status == 401 || status == 407)
        return u"这个网页要登录后才能阅读，请点开原文登录后再存正文"_s;
    return u"网页打不开（HTTP "_s + QString::number(status) + u"），请检查链接后再试"_s;
}

QString obstacleText(CaptureObstacle obstacle)
{
    switch (obstacle) {
    case CaptureObstacle::signIn:
        return u"这个网页要登录后才能阅读，请点开原文登录后再存正文"_s;
    case CaptureObstacle::cookieWall:
        return u"这个网页要先同意 Cookie 才能阅读，请点开原文同意后再存正文"_s;
    case CaptureObstacle::tooLarge:
        return u"这个网页太大，超出了能存为正文的上限，请点开原文阅读"_s;
    case CaptureObstacle::none:
        // Leaves the switch for the general text below. With no default case, a compiler can warn
        // when a new obstacle is not handled.
        break;
    }
    return u"网页里没有找到可读的正文，可点开原文手动保存"_s;
}

// Stops a page whose own script keeps it from answering. The page goes with the read, and the
// renderer that spins in that script with it.
void stopStuckPage(QWebEnginePage& page, const QString& url)
{
    UnifiedLog::warn(kTag, u"page script past its deadline, dropping the page (renderer "_s +
                               QString::number(page.renderProcessPid()) + u"): "_s +
                               ParseService::urlForLog(url));
    page.triggerAction(QWebEnginePage::Stop);
}

ParseResult resultOf(const CaptureResult& captured)
{
    ParseResult result;
    result.title = captured.title;
    result.author = captured.author;
    // Only the date is trimmed; the other fields are passed on as captured.
    result.publishTime = captured.published.trimmed();
    result.content = captured.markdown;
    return result;
}

} // namespace

HiddenPageReader::HiddenPageReader(CaptureExtractor& extractor, HiddenPageReaderOptions options)
    : extractor_(extractor)
    , options_(options)
{}

QCoro::Task<ParseResult> HiddenPageReader::read(QString url)
{
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != u"http"_s && address.scheme() != u"https"_s))
        throw ParseException(u"链接无法打开，请检查后再试"_s);
    // Copied out of the object before the first wait, so the rest of the read does not use `this`.
    // The extractor and the profile must live until the read ends.
    CaptureExtractor& extractor = extractor_;
    const HiddenPageReaderOptions options = options_;
    QWebEngineProfile* profile = options.profile ? options.profile : siteWebProfile();

    QElapsedTimer watch;
    // Started before the script is fetched, so the load and read deadlines cover that time too.
    watch.start();
    QCoro::Task<QString> loadingScript = extractor.combinedScript();
    const QString script = co_await std::move(loadingScript);
    // Each attempt sends the definitions together with the call, since a navigation between two
    // attempts would have dropped them from the page.
    const QString extraction =
        script + CaptureExtractor::separator() + CaptureExtractor::extractCall(options.limits);

    auto state = std::make_shared<LoadState>();
    const HiddenPage page = makePage(*profile, state);
    page->load(address);

    const qint64 loadDeadline = options.loadTimeout.count();
    const qint64 readDeadline = options.readTimeout.count();
    // -1 until the first finished load. It is set once, so later loads do not extend the wait.
    qint64 settleDeadline = -1;
    CaptureObstacle obstacle = CaptureObstacle::none;
    for (;;) {
        if (watch.elapsed() >= readDeadline)
            throw ParseException(kTimeoutText);
        const bool loaded = state->finishedOnce && !state->loading;
        if (loaded && settleDeadline < 0) {
            // Tested before lastOk because the status gives the more exact message. Both tests run
            // only when the load first settles.
            if (state->httpStatus >= 400)
                throw ParseException(httpFailureText(state->httpStatus));
            if (!state->lastOk)
                throw ParseException(u"网页打不开，请检查链接和网络后再试"_s);
            settleDeadline = watch.elapsed() + options.settleTime.count();
        }
        // A page whose text is there while a picture or an advertisement still loads is read
        // without waiting for them.
        const bool tryNow = loaded || watch.elapsed() >= kReadWhileLoading.count();
        if (tryNow) {
            // One script run may not go past the whole read's deadline: with 2000 ms left and a
            // script limit of 5000 ms, it gets 2000.
            const std::chrono::milliseconds allowed =
                std::min(options.scriptTimeout, std::chrono::milliseconds(readDeadline - watch.elapsed()));
            if (allowed <= std::chrono::milliseconds::zero())
                throw ParseException(kTimeoutText);
            QCoro::Task<std::optional<QVariant>> extracting =
                evaluateInPageWithin(*page, extraction, QWebEngineScript::ApplicationWorld, allowed);
            const std::optional<QVariant> raw = co_await std::move(extracting);
            // No value means that the script did not answer in the time allowed, unlike an answer
            // without an article, which is tried again.
            if (!raw) {
                stopStuckPage(*page, url);
                throw ParseException(
                    u"网页的脚本一直在运行、没有响应，已停止读取，请稍后再试或点开原文阅读"_s);
            }
            if (const std::optional<CaptureResult> captured = decodeCaptureResult(*raw)) {
                UnifiedLog::debug(kTag, u"read "_s + ParseService::urlForLog(page->url().toString()) +
                                            u" in "_s + QString::number(watch.elapsed()) + u" ms"_s);
                co_return resultOf(*captured);
            }
            // Each attempt replaces the last finding, so the final message tells what the page
            // showed at the end. Waiting does not help a page that is too large, but a wall may
            // give way to content that scripts add later.
            obstacle = captureObstacleOf(*raw);
            if (obstacle == CaptureObstacle::tooLarge)
                break;
        }
        // The round that sets settleDeadline also runs an extraction before it gets here, so a
        // loaded page is tried at least once even with a settle time of zero.
        if (settleDeadline >= 0 && watch.elapsed() >= settleDeadline)
            break;
        if (watch.elapsed() >= loadDeadline) {
            // Without a finished load the read counts as timed out; after one, the reason found by
            // the scripts is reported instead.
            if (settleDeadline < 0)
                throw ParseException(kTimeoutText);
            break;
        }
        // After an attempt the page gets the longer-term retry interval from the options; before
        // the first one, only the load state is polled.
        if (tryNow)
            co_await QCoro::sleepFor(options.retryInterval);
        else
            co_await QCoro::sleepFor(kLoadPoll);
    }
    // Reached only through the breaks above, when no attempt gave an article.
    throw ParseException(obstacleText(obstacle));
}
