/*
 * Drives one clip from the first page load to its outcome, through timers and page events. Once
 * the home page has loaded, a short timer opens the article, while a repeating probe runs the
 * site's script and onProbeResult acts on the status it finds. A timeout retries the article once
 * and then fails with a diagnosis; when the login panel appears, a longer login timer takes its
 * place. Successes and failures alike are reported through finish(), whose finished_ flag stops a
 * second outcome.
 */
#include "app/features/inbox/clip/clip_view.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/inbox/clip/clip_login_panel.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

const QString kClipTag = u"WebClipper"_s;

} // namespace

ClipView::ClipView(QWidget& window, ClipSiteConfig site, QString url, Clock& clock,
                   QWebEngineProfile& profile)
    : QObject(&window)
    , site_(std::move(site))
    , url_(std::move(url))
    , clock_(clock)
    , window_(&window)
    , page_(new QWebEnginePage(&profile, this))
{
    // The user agent belongs to the profile, so it applies to other pages on that profile too. It
    // is set before the first load so that the home page request already carries it.
    profile.setHttpUserAgent(site_.userAgent);
    auto* view = new QWebEngineView(&window);
    view->setPage(page_);
    view->setObjectName(u"clipWebView"_s);
    // Laid out and running, but out of sight and out of reach: the window stays as it was.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setFocusPolicy(Qt::NoFocus);
    // At y = -10000 and 844 px high, the view ends 9156 px above the window's top.
    view->setGeometry(QRect(QPoint(0, -kHiddenOffset), kHiddenSize));
    view->lower();
    view->show();
    view_ = view;

    connect(page_, &QWebEnginePage::loadStarted, this,
            [this] { log(u" onPageStarted: "_s + page_->url().toString()); });
    // The success flag is ignored: a home page that failed to load still leads on to the article,
    // and a failed article load is still probed.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        log(u" onPageFinished: "_s + page_->url().toString());
        onLoadFinished();
    });
    // Only logs the failure; the probes and the timeout decide how the clip ends.
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            warn(u" resource error: "_s + QString::number(int(info.errorDomain())) + u' ' +
                 QString::number(info.errorCode()) + u' ' + info.errorString() + u" ("_s +
                 info.url().toString() + u')');
    });
}

ClipView::~ClipView()
{
    // Set first, so that a signal arriving during the teardown finds the clip ended. A clip
    // destroyed early reports no outcome.
    finished_ = true;
    probeTimer_.reset();
    clipTimeout_.reset();
    homeToArticle_.reset();
    loginTimer_.reset();
    stuckTimer_.reset();
    // The view goes before its page.
    delete panel_.data();
    // Once the login panel was shown the view is its child and went with it, which leaves this
    // pointer null and the delete without effect. Otherwise the view still belongs to the window
    // and is deleted here.
    delete view_.data();
}

void ClipView::start(OutcomeHandler onOutcome)
{
    onOutcome_ = std::move(onOutcome);
    phase_ = Phase::seed;
    log(u" loadRequest -> "_s + site_.homeUrl);
    load(site_.homeUrl);
    log(u" loadRequest ok, currentUrl="_s + page_->url().toString());
    startProbeTimer();
    clipTimeout_ = clock_.startTimer(site_.timeout, [this] { onClipTimeout(); });
    // With the default times the snapshot is logged after 6.25 s, well before the 25 s timeout.
    stuckTimer_ = clock_.startTimer(kStuckSnapshot, [this] { logStuckSnapshot(); });
}

void ClipView::log(const QString& message) const
{
    UnifiedLog::debug(kClipTag, site_.id + message);
}

void ClipView::warn(const QString& message) const
{
    UnifiedLog::warn(kClipTag, site_.id + message);
}

void ClipView::load(const QString& url)
{
    page_->load(QUrl(url));
}

void ClipView::onLoadFinished()
{
    if (finished_)
        return;
    // The first finished load is the home page's: it only schedules the article. Loads that finish
    // in the note phase are probed at once, without waiting for the next tick.
    if (phase_ == Phase::seed) {
        phase_ = Phase::note;
        homeToArticle_ = clock_.startTimer(kHomeToArticle, [this] { load(url_); });
        return;
    }
    probe();
}

void ClipView::startProbeTimer()
{
    // Each tick starts the next timer, so probing goes on until finish() or the destructor resets
    // it.
    probeTimer_ = clock_.startTimer(kProbeInterval, [this] {
        startProbeTimer();
        probe();
    });
}

void ClipView::probe()
{
    // One script runs at a time. A tick or a finished load that comes while an answer is pending
    // is dropped, not queued; onProbeResult clears the flag.
    if (finished_ || probing_)
        return;
    probing_ = true;
    // The answer arrives later, when the clip may be gone; the guarded pointer is null then.
    const QPointer<ClipView> self(this);
    page_->runJavaScript(site_.probeScript, [self](const QVariant& result) {
        if (self)
            self->onProbeResult(result);
    });
}

void ClipView::onProbeResult(const QVariant& result)
{
    probing_ = false;
    if (finished_)
        return;
    const ClipProbe probe = parseClipProbe(decodeJsResult(result));
    const QString name = clipProbeStatusName(probe.status);
    // Logs changes only: a page that loads for ten probes and then is ready gives "init ->
    // loading" and "loading -> ready".
    if (lastStatus_ != name) {
        QString line = u" probe: "_s + lastStatus_.value_or(u"init"_s) + u" -> "_s + name;
        if (!probe.hint.isEmpty())
            line += u" ("_s + probe.hint + u')';
        log(line);
        lastStatus_ = name;
    }
    // Runs before the status is acted on and may reload the article; a ready probe still ends the
    // clip below.
    trackLogin(probe.status);
    if (finished_)
        return;
    switch (probe.status) {
    case ClipProbeStatus::ready: {
        const QJsonObject data = probe.data;
        // The article is assembled inside finish(), which turns an exception into a failure text.
        finish([this, data] { return ClipOutcome{site_.assemble(data), {}}; });
        break;
    }
    case ClipProbeStatus::unavailable: {
        const QString hint = probe.hint.isEmpty() ? u"内容可能已删除"_s : probe.hint;
        fail(u"链接已失效或不可访问（"_s + hint + u"）"_s);
        break;
    }
    case ClipProbeStatus::loginWall:
        // The wall is seen again on later probes, but the event is recorded once per clip.
        if (!loginWallLogged_) {
            loginWallLogged_ = true;
            UnifiedLog::behavior(site_.id + u"_login_wall_hit"_s,
                                 {.input = nlohmann::ordered_json{{"url", url_.toStdString()}}});
        }
        onLoginWall();
        break;
    case ClipProbeStatus::loading:
        break;
    }
}

bool ClipView::onSameSite() const
{
    const QString articleHost = QUrl(url_).host().toLower();
    // Without this check an empty article host would equal the empty host of a blank page.
    if (articleHost.isEmpty())
        return false;
    return sameSiteHost(page_->url().host().toLower(), articleHost, site_.sameSiteDomains);
}

void ClipView::trackLogin(ClipProbeStatus status)
{
    // Another wall starts the count afresh and allows one more reload, so a sign-in that did not
    // hold can be repeated.
    if (status == ClipProbeStatus::loginWall) {
        probesSincePanel_ = 0;
        reloadedAfterLogin_ = false;
        return;
    }
    if (!panelShown_ || reloadedAfterLogin_)
        return;
    ++probesSincePanel_;
    // The second clear probe: the sign-in has settled, and the page is back on the article's site.
    if (probesSincePanel_ >= 2 && onSameSite()) {
        // With the panel open, the statuses loginWall, loading, loading reload the article at the
        // third probe. If the page is on another site by then, the count stands and the next clear
        // probe checks the host again.
        reloadedAfterLogin_ = true;
        probesSincePanel_ = 0;
        log(u" login done, reload target"_s);
        load(url_);
    }
}

void ClipView::onLoginWall()
{
    // The first wall is answered by going through the home page once more; only a wall met after
    // that brings up the panel.
    if (!homeReloaded_) {
        homeReloaded_ = true;
        phase_ = Phase::seed;
        // A pending article load would otherwise cut the new home page load short.
        homeToArticle_.reset();
        load(site_.homeUrl);
        return;
    }
    if (panelShown_)
        return;
    panelShown_ = true;
    // Signing in may take longer than the clip timeout, so only the login timer runs from here. It
    // also covers the article's reload after the sign-in, since finish() is what stops it.
    clipTimeout_.reset();
    loginTimer_ =
        clock_.startTimer(kLoginTimeout, [this] { fail(site_.id + u" 登录超时，请重新分享后再试"_s); });
    UnifiedLog::behavior(site_.id + u"_login_shown"_s,
                         {.input = nlohmann::ordered_json{{"url", url_.toStdString()}}});
    showLoginPanel();
}

void ClipView::showLoginPanel()
{
    // The window or the view may have been deleted meanwhile; the login timer then ends the clip.
    if (!window_ || !view_)
        return;
    auto* panel = new ClipLoginPanel(*window_, *view_, site_.loginPanel.title, site_.loginPanel.hint);
    connect(panel, &ClipLoginPanel::closeRequested, this,
            [this] { fail(u"已取消"_s + site_.id + u"登录"_s); });
    connect(panel, &ClipLoginPanel::reloadRequested, this, [this] {
        log(u" login panel reload"_s);
        // Reloads the page now shown, such as the sign-in page, and not the article.
        page_->triggerAction(QWebEnginePage::Reload);
    });
    panel_ = panel;
}

void ClipView::onClipTimeout()
{
    if (finished_ || panelShown_)
        return;
    if (!retried_) {
        retried_ = true;
        // The article is loaded directly, so its end must not be taken for the home page's.
        phase_ = Phase::note;
        warn(u" clip timeout, auto retry once"_s);
        // The retry gets the full time again: with 25 s the clip fails about 50 s after the start.
        clipTimeout_ = clock_.startTimer(site_.timeout, [this] { onClipTimeout(); });
        stuckTimer_ = clock_.startTimer(kStuckSnapshot, [this] { logStuckSnapshot(); });
        load(url_);
        return;
    }
    failWithDiagnosis();
}

void ClipView::failWithDiagnosis()
{
    // The failure waits for the script's answer so that its text can carry the diagnosis. Probing
    // goes on meanwhile, and a probe that ends the clip first wins, hence the finished_ check.
    const QPointer<ClipView> self(this);
    page_->runJavaScript(kClipDiagnosisScript, [self](const QVariant& result) {
        if (!self || self->finished_)
            return;
        const QString diagnosis = decodeJsResult(result);
        self->warn(u" clip timeout diag: "_s + diagnosis);
        QString message = self->site_.id + u" 页面加载超时，请重试"_s;
        if (!diagnosis.isEmpty())
            message += u"（"_s + diagnosis + u"）"_s;
        self->fail(message);
    });
}

void ClipView::logStuckSnapshot()
{
    if (finished_ || panelShown_)
        return;
    // Taken before the script runs, so the log names the page that was stuck even if it navigates
    // before the answer.
    const QString url = page_->url().toString();
    const QPointer<ClipView> self(this);
    page_->runJavaScript(kClipDiagnosisScript, [self, url](const QVariant& result) {
        if (!self)
            return;
        const QString diagnosis = decodeJsResult(result);
        if (!diagnosis.isEmpty())
            self->warn(u" probe stuck snapshot: url="_s + url + u" diag="_s + diagnosis);
    });
}

void ClipView::fail(const QString& message)
{
    finish([message] { return ClipOutcome{std::nullopt, message}; });
}

void ClipView::finish(const std::function<ClipOutcome()>& step)
{
    if (finished_)
        return;
    // Set before the step and the handler run, so nothing they trigger can end the clip again. The
    // stuck timer may still fire, but its handler returns on this flag.
    finished_ = true;
    probeTimer_.reset();
    clipTimeout_.reset();
    homeToArticle_.reset();
    loginTimer_.reset();
    ClipOutcome outcome;
    try {
        outcome = step();
    } catch (const std::exception& error) {
        // An article that cannot be put together still ends the clip, keeping the reason.
        outcome = {std::nullopt, site_.id + u" 采集失败："_s + QString::fromUtf8(error.what())};
    }
    if (onOutcome_)
        onOutcome_(std::move(outcome));
}
