/*
 * Shows an article's source page in a web view and, on request, captures the article's body from
 * it. A valid address gets a browser whose load signals update progress, error text and title; an
 * invalid one gets only a bar and a notice, with no page. The state lives in members such as
 * errorText_, progress_ and phase_, and refreshChrome() copies it to the widgets, so a method
 * changes the state first and then calls it. Both a finished load and a tap can start
 * captureNow(). The screen ends through close(), whose answer openOriginalWebScreen() returns to
 * its caller.
 */
#include "app/features/reader/original/original_web_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/utils/share_service.h"
#include "app/core/platform/site_web_profile.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/window_page_route.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kOriginalWebTag = u"OriginalWeb"_s;

// The input part of this screen's behaviour log lines. The address goes through
// ParseService::urlForLog first, so a new log line should use this rather than article.url.
nlohmann::ordered_json originalWebInput(const Article& article)
{
    return {{"articleId", article.id.toStdString()},
            {"url", ParseService::urlForLog(article.url).toStdString()}};
}

QToolButton* originalBarButton(const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

// The order of steps matters: the services are checked and completed before any widget is built,
// applyTheme() needs the title and back button that both build methods create, and loading begins
// last, once the widgets its signals update exist.
OriginalWebScreen::OriginalWebScreen(Article article, OriginalWebRequest request,
                                     OriginalWebServices services, QWidget* parent)
    : QWidget(parent)
    , article_(std::move(article))
    , request_(request)
    , services_(std::move(services))
{
    if (!services_.repository || !services_.theme || !services_.toast || !services_.extractor ||
        !services_.share)
        throw std::invalid_argument(
            "the source page needs its repository, theme, toast, extractor and share");
    // Filled in before buildBrowser(), which hands the opener to the page for mail and phone
    // links. openExternal() calls it as well, without testing for an empty function.
    if (!services_.openWithSystem)
        services_.openWithSystem = [](const QUrl& url) {
            return QDesktopServices::openUrl(url);
        };
    setObjectName(u"originalWebScreen"_s);
    // A QWidget subclass paints a style sheet background only with this attribute; applyTheme()
    // sets that background.
    setAttribute(Qt::WA_StyledBackground);
    url_ = tryParseHttpUrl(article_.url);
    UnifiedLog::behavior(u"original_web_open"_s, {.input = [&] {
                             nlohmann::ordered_json input = originalWebInput(article_);
                             input["valid"] = url_.has_value();
                             input["capture"] = request_.capture;
                             return input;
                         }()});
    if (url_)
        buildBrowser();
    else
        buildUnavailable();
    connect(services_.theme, &Notifier::changed, this, &OriginalWebScreen::applyTheme);
    applyTheme();
    if (url_)
        setupController();
}

// The page is a child of the view, so deleting the view here ends both while the screen's members
// still exist, instead of later with the other child widgets in the QWidget destructor.
OriginalWebScreen::~OriginalWebScreen()
{
    closed_ = true;
    // What still waits on the page hears that it went; the view goes before its page.
    page_ = nullptr;
    delete view_;
}

// Falls back in steps: the title read from the page, then the host of the article's address, then
// a fixed word. An untitled page therefore shows its article's host, even after the user has
// followed a link to another site.
QString OriginalWebScreen::barTitle() const
{
    if (!pageTitle_.isEmpty())
        return pageTitle_;
    const QString host = url_ ? url_->host() : QString();
    return host.isEmpty() ? u"原文"_s : host;
}

// Without actions the bar has only the back button and the title, which is all an article without
// a usable address can offer. applyTheme() finds the refresh and menu buttons by object name, so a
// name changed here must change there too.
QWidget* OriginalWebScreen::buildAppBar(bool withActions)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"originalWebAppBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    back_ = originalBarButton(u"返回"_s, bar);
    connect(back_, &QToolButton::clicked, this, &OriginalWebScreen::handleBack);
    row->addWidget(back_);
    title_ = new QLabel(bar);
    title_->setObjectName(u"originalWebTitle"_s);
    title_->setFont(AppTheme::font(17, QFont::DemiBold));
    title_->setMinimumWidth(40);
    // Ignored keeps a long page title from widening the window through its size hint; the label
    // takes the width left over, and refreshChrome() shortens the text to fit.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    if (withActions) {
        auto* refresh = originalBarButton(u"刷新"_s, bar);
        refresh->setObjectName(u"originalWebRefresh"_s);
        connect(refresh, &QToolButton::clicked, this, &OriginalWebScreen::reload);
        row->addWidget(refresh);
        auto* more = originalBarButton(u"更多"_s, bar);
        more->setObjectName(u"originalWebMore"_s);
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        connect(menu->addAction(u"复制链接"_s), &QAction::triggered, this, &OriginalWebScreen::copyLink);
        connect(menu->addAction(u"用系统浏览器打开"_s), &QAction::triggered, this,
                &OriginalWebScreen::openExternal);
        connect(menu->addAction(u"分享链接"_s), &QAction::triggered, this, &OriginalWebScreen::shareLink);
        more->setMenu(menu);
        row->addWidget(more);
    }
    appBar_ = bar;
    return bar;
}

void OriginalWebScreen::buildUnavailable()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar(false));
    column->addStretch(1);
    auto* icon = new QLabel(this);
    // applyTheme() looks the label up by this name and gives it its pixmap, which depends on the
    // theme's muted colour.
    icon->setObjectName(u"originalWebBrokenIcon"_s);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* text = new QLabel(u"原文链接不可用"_s, this);
    text->setObjectName(u"originalWebUnavailable"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(AppTheme::font(15));
    column->addSpacing(12);
    column->addWidget(text);
    column->addStretch(1);
}

// Parented to body_, which must exist by now. The panel starts hidden, and refreshChrome() shows
// it whenever errorText_ has a value. Its colours are fixed because it stands in for the page,
// whose background is white in every theme.
QWidget* OriginalWebScreen::buildErrorPanel()
{
    auto* panel = new QWidget(body_);
    panel->setObjectName(u"originalWebErrorPanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"#originalWebErrorPanel { background: white; }"_s);
    auto* column = new QVBoxLayout(panel);
    column->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(lineIconPixmap(LineIcon::SyncProblem, QColor(0x8A, 0x84, 0x7C), 44));
    column->addWidget(icon);
    errorLabel_ = new QLabel(panel);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setFont(AppTheme::font(15));
    AppTheme::setTextColor(errorLabel_, QColor(0x33, 0x33, 0x33));
    column->addSpacing(12);
    column->addWidget(errorLabel_);
    column->addSpacing(16);
    auto* retry = new QPushButton(u"重试"_s, panel);
    retry->setObjectName(u"originalWebRetry"_s);
    retry->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(retry, WidgetRole::tonalButton);
    connect(retry, &QPushButton::clicked, this, &OriginalWebScreen::reload);
    auto* external = new QPushButton(u"用系统浏览器打开"_s, panel);
    external->setObjectName(u"originalWebErrorExternal"_s);
    external->setFlat(true);
    external->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(external, WidgetRole::accent);
    connect(external, &QPushButton::clicked, this, &OriginalWebScreen::openExternal);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addWidget(external, 0, Qt::AlignHCenter);
    column->addStretch(1);
    panel->hide();
    return panel;
}

void OriginalWebScreen::buildBrowser()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar(true));
    progressLine_ = new QProgressBar(this);
    progressLine_->setObjectName(u"originalWebProgress"_s);
    progressLine_->setFixedHeight(2);
    progressLine_->setTextVisible(false);
    progressLine_->setRange(0, 100);
    column->addWidget(progressLine_);
    body_ = new QWidget(this);
    auto* stack = new QGridLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(body_);
    view_->setObjectName(u"originalWebView"_s);
    QWebEngineProfile* profile = services_.profile ? services_.profile : siteWebProfile();
    page_ = new OriginalWebPage(profile, services_.openWithSystem, view_);
    page_->setBackgroundColor(Qt::white);
    view_->setPage(page_);
    stack->addWidget(view_, 0, 0);
    errorPanel_ = buildErrorPanel();
    // The same grid cell as the view, so the panel covers the page when it is shown and raised,
    // and the page keeps its size and state beneath it.
    stack->addWidget(errorPanel_, 0, 0);
    column->addWidget(body_, 1);
    if (request_.capture) {
        // The bar is in no layout: it floats over the body, and layoutBar() places it. Its first
        // callback captures; the second, reached once the article is saved, closes the screen with
        // true.
        bar_ = new CaptureActionBar([this] { startDetached(captureNow(), kOriginalWebTag); },
                                    [this] { close(true); }, this);
        bar_->raise();
    }
}

void OriginalWebScreen::setupController()
{
    connect(page_, &QWebEnginePage::loadProgress, this, &OriginalWebScreen::onLoadProgress);
    // A failure in the HTTP status domain means that the server did answer, so it raises no error
    // panel. It does not count as finished either: the title is not read and no automatic capture
    // starts.
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain)
            onLoadFailed(info.errorCode(), info.errorString(), info.url());
        else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            startDetached(onPageFinished(info.url()), kOriginalWebTag);
    });
    // Loading starts only after both signals are connected, so no progress or result of the first
    // load is missed.
    page_->load(*url_);
}

// Serves both layouts. The back button and the title exist in each; the rest is looked up or
// tested first, since a screen without a valid address has no progress line, capture bar or action
// buttons.
void OriginalWebScreen::applyTheme()
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(services_.theme->current()).roles();
    setStyleSheet(u"#originalWebScreen, #originalWebAppBar { background: %1; }"
                  " #originalWebMore::menu-indicator { image: none; width: 0; }"_s.arg(roles.page.name()));
    AppTheme::setTextColor(title_, roles.text);
    back_->setIcon(lineIcon(LineIcon::Back, roles.text, 20));
    if (auto* refresh = findChild<QToolButton*>(u"originalWebRefresh"_s))
        refresh->setIcon(lineIcon(LineIcon::Sync, roles.text, 20));
    if (auto* more = findChild<QToolButton*>(u"originalWebMore"_s))
        more->setIcon(lineIcon(LineIcon::More, roles.text, 20));
    if (auto* icon = findChild<QLabel*>(u"originalWebBrokenIcon"_s))
        icon->setPixmap(lineIconPixmap(LineIcon::Link, roles.muted, 48));
    if (auto* text = findChild<QLabel*>(u"originalWebUnavailable"_s))
        AppTheme::setTextColor(text, roles.muted);
    if (progressLine_)
        progressLine_->setStyleSheet(
            u"QProgressBar { border: none; background: transparent; } QProgressBar::chunk { background: %1; }"_s
                .arg(roles.accent.name()));
    if (bar_)
        bar_->setAccent(roles.accent);
    refreshChrome();
}

// The one place that copies state to the widgets. It may run at any time after building, also
// before the first load, and repeated calls do no harm.
void OriginalWebScreen::refreshChrome()
{
    if (title_)
        title_->setText(
            title_->fontMetrics().elidedText(barTitle(), Qt::ElideRight, std::max(40, title_->width())));
    // A finished load empties the line instead of leaving it full: 60 shows as 60, but 100 shows
    // as 0.
    if (progressLine_)
        progressLine_->setValue(progress_ < 100 ? progress_ : 0);
    if (errorPanel_) {
        errorLabel_->setText(errorText_.value_or(QString()));
        errorPanel_->setVisible(errorText_.has_value());
        if (errorText_)
            errorPanel_->raise();
    }
    if (bar_) {
        // The bar gives way to the error panel, as there is no page to capture then.
        bar_->setVisible(!errorText_.has_value());
        // The cast goes by number, so Phase must keep its values in the order of
        // CaptureActionBarPhase: idle, working, saved.
        bar_->setPhase(static_cast<CaptureActionBarPhase>(phase_));
        bar_->raise();
    }
}

// Nothing else follows the new size by itself here: the floating bar has no layout, and the title
// was shortened for the old width.
void OriginalWebScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
    refreshChrome();
}

void OriginalWebScreen::layoutBar()
{
    if (!bar_)
        return;
    // In a screen 400 wide and 800 high the bar's top is 800 - 12 - 50 = 738 and its width 400 - 2
    // * 16 = 368.
    const int top = height() - CaptureActionBar::kBottomMargin - CaptureActionBar::kHeight;
    bar_->setGeometry(CaptureActionBar::kSideMargin, top, width() - 2 * CaptureActionBar::kSideMargin,
                      CaptureActionBar::kHeight);
}

// Values of 0 and 100 leave the error text alone: 40 clears it, while 100 keeps it until
// onPageFinished() confirms that the load succeeded.
void OriginalWebScreen::onLoadProgress(int progress)
{
    progress_ = progress;
    // A new load has begun.
    if (progress >= 1 && progress <= 99)
        errorText_.reset();
    refreshChrome();
}

void OriginalWebScreen::onLoadFailed(int code, const QString& description, const QUrl& failing)
{
    UnifiedLog::warn(kOriginalWebTag, u"main frame load failed: "_s + QString::number(code) + u' ' +
                                          description + u' ' + ParseService::urlForLog(failing.toString()));
    // The failure is logged even after closing; only the state and the widgets are left alone
    // then.
    if (closed_)
        return;
    errorText_ = u"网页加载失败"_s;
    refreshChrome();
}

// Takes the address by value because the coroutine still needs it after the wait, when the
// signal's loading info is gone. An unreadable title is no failure: it stays empty, and barTitle()
// falls back to the host.
QCoro::Task<> OriginalWebScreen::onPageFinished(QUrl pageUrl)
{
    QString title;
    try {
        const QString script = u"document.title"_s;
        QCoro::Task<QVariant> reading = evaluateInPage(*page_, script, QWebEngineScript::ApplicationWorld);
        const QVariant result = co_await boundTo(this, std::move(reading));
        if (result.typeId() == QMetaType::QString)
            title = result.toString().trimmed();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kOriginalWebTag, u"page title unreadable: "_s, {.level = LogLevel::Debug});
    }
    // The screen may have been closed while the script ran, so this is tested again before the
    // page's history is read.
    if (closed_ || !page_)
        co_return;
    pageTitle_ = title;
    canGoBack_ = page_->history()->canGoBack();
    // Must come before maybeAutoCapture(), which refuses to run while an error text is set. With
    // progress below 100 another load may be under way, and the text stays.
    if (progress_ >= 100)
        errorText_.reset();
    refreshChrome();
    if (request_.capture)
        maybeAutoCapture(pageUrl.toString());
}

void OriginalWebScreen::maybeAutoCapture(const QString& pageUrl)
{
    // A recapture replaces a good body: only the user's tap may decide which page is the article.
    if (request_.replaceBody)
        return;
    // Automatic captures are limited twice: one for each address, and kMaxAutomaticAttempts for
    // the whole screen. Taps go straight to captureNow() and count towards neither.
    if (errorText_ || capturing_ || phase_ == Phase::saved || automaticAttempts_ >= kMaxAutomaticAttempts ||
        pageUrl.isEmpty() || capturedPageUrls_.contains(pageUrl))
        return;
    // Noted before the capture runs, so a reload of the same address does not start another one,
    // even if this one fails.
    capturedPageUrls_.insert(pageUrl);
    ++automaticAttempts_;
    startDetached(captureNow(), kOriginalWebTag);
}

void OriginalWebScreen::setPhase(Phase phase)
{
    phase_ = phase;
    refreshChrome();
}

// Runs one capture at a time, from loading the scripts to storing the body. Each outcome that
// leaves the screen open must clear capturing_ and set a phase other than working; otherwise the
// bar ignores taps and later captures return at once.
QCoro::Task<> OriginalWebScreen::captureNow()
{
    if (!page_ || capturing_ || closed_)
        co_return;
    // Set before the first wait, so a second tap or a finished load that arrives meanwhile finds
    // it and returns.
    capturing_ = true;
    QElapsedTimer watch;
    watch.start();
    setPhase(Phase::working);
    const QString articleId = article_.id;
    // Built before the waits, so the log lines of this run describe the article as it was at the
    // start, although article_ is replaced on success.
    const nlohmann::ordered_json input = originalWebInput(article_);
    try {
        QCoro::Task<QString> loading = services_.extractor->combinedScript();
        const QString script = co_await boundTo(this, std::move(loading));
        // The combined script runs first and its own result is dropped. The extract call must then
        // run in the same script world, because what one world defines is not visible in another.
        QCoro::Task<QVariant> running = evaluateInPage(*page_, script, QWebEngineScript::ApplicationWorld);
        co_await boundTo(this, std::move(running));
        if (!page_)
            co_return;
        const QString call = CaptureExtractor::extractCall();
        QCoro::Task<QVariant> extracting = evaluateInPage(*page_, call, QWebEngineScript::ApplicationWorld);
        const QVariant raw = co_await boundTo(this, std::move(extracting));
        if (!page_)
            co_return;
        // Nothing decoded means no article was found in the page: the bar returns to idle, and the
        // user can tap again, for example once the page has filled in.
        const std::optional<CaptureResult> result = decodeCaptureResult(raw);
        if (!result) {
            UnifiedLog::behavior(
                u"original_web_capture"_s,
                {.input = input, .output = nlohmann::ordered_json{{"ok", false}}, .ms = watch.elapsed()});
            capturing_ = false;
            setPhase(Phase::idle);
            co_return;
        }
        CapturedPage page{result->title, result->author, result->published.trimmed(), result->markdown};
        QCoro::Task<std::optional<Article>> completing =
            services_.repository->completeFromCapture(articleId, std::move(page), request_.replaceBody);
        const std::optional<Article> completed = co_await boundTo(this, std::move(completing));
        // When the repository returns no article, the stored one decides. If it already has a
        // body, the phase still becomes saved, but no toast claims that this run stored it.
        std::optional<Article> stored = completed;
        if (!stored) {
            QCoro::Task<std::optional<Article>> reading = services_.repository->byId(articleId);
            stored = co_await boundTo(this, std::move(reading));
        }
        capturing_ = false;
        if (!stored || !stored->contentPath) {
            setPhase(Phase::idle);
            co_return;
        }
        article_ = *stored;
        UnifiedLog::behavior(u"original_web_capture"_s,
                             {.input = input,
                              .output = nlohmann::ordered_json{{"ok", true},
                                                               {"chars", result->markdown.size()},
                                                               {"title", result->title.toStdString()}},
                              .ms = watch.elapsed()});
        setPhase(Phase::saved);
        if (completed)
            services_.toast->show(this, u"正文已存好"_s);
    } catch (const OwnerGone&) {
        // Passed on ahead of the catch-all, whose handler writes members and refreshes widgets of
        // this screen.
        throw;
    } catch (...) {
        logCaught(kOriginalWebTag, u"capture failed ("_s + articleId + u"): "_s, {.level = LogLevel::Warn});
        UnifiedLog::behavior(u"original_web_capture"_s,
                             {.input = input,
                              .output = nlohmann::ordered_json{{"ok", false}, {"error", true}},
                              .error = LogError::current(),
                              .ms = watch.elapsed()});
        capturing_ = false;
        setPhase(Phase::idle);
    }
}

// Also called for the Escape key. It goes back through the page's history first and closes the
// screen only when there is nothing to go back to; canGoBack_ is updated after each successful
// load.
void OriginalWebScreen::handleBack()
{
    if (view_ && canGoBack_) {
        page_->triggerAction(QWebEnginePage::Back);
        return;
    }
    close(false);
}

void OriginalWebScreen::reload()
{
    if (!page_)
        return;
    errorText_.reset();
    progress_ = 0;
    refreshChrome();
    // A page with no address yet has nothing to reload, so the article's address is loaded again.
    // url_ has a value here, as a page is built only for a valid address.
    if (page_->url().isEmpty())
        page_->load(*url_);
    else
        page_->triggerAction(QWebEnginePage::Reload);
}

// Opens the article's own address, not the page the user may have moved on to. An exception and a
// false return end in the same toast.
void OriginalWebScreen::openExternal()
{
    if (!url_)
        return;
    UnifiedLog::behavior(u"original_web_external_open"_s, {.input = originalWebInput(article_)});
    bool opened = false;
    try {
        opened = services_.openWithSystem(*url_);
    } catch (const std::exception&) {
        logCaught(kOriginalWebTag, u"external open failed: "_s, {.level = LogLevel::Warn});
    }
    if (!opened)
        services_.toast->show(this, u"打开失败"_s, failureToastOptions());
}

void OriginalWebScreen::copyLink()
{
    QGuiApplication::clipboard()->setText(article_.url);
    services_.toast->show(this, u"已复制原文链接"_s);
}

void OriginalWebScreen::shareLink()
{
    // A title T with an address U is shared as 《T》, a line break and U; without an address only
    // the title line is sent.
    QString text = u"《"_s + article_.title + u"》"_s;
    if (!article_.url.isEmpty())
        text += u'\n' + article_.url;
    startDetached(services_.share->shareText(text), kOriginalWebTag);
}

// Emits closeRequested at most once, however often it is called. closed_ is set first, so a
// handler that calls back into the screen finds it closed already.
void OriginalWebScreen::close(bool result)
{
    if (closed_)
        return;
    closed_ = true;
    Q_EMIT closeRequested(result);
}

// Completes when the screen closes: true after the user left through the saved bar, false after
// going back, without a context widget, or when the route ends with no answer.
QCoro::Task<bool> openOriginalWebScreen(QWidget* context, Article article, OriginalWebRequest request,
                                        OriginalWebServices services)
{
    if (!context)
        co_return false;
    auto* route = new WindowPageRoute(context->window(), u"originalWebRoute"_s);
    auto* screen = new OriginalWebScreen(std::move(article), request, std::move(services), route);
    route->setOnEscape([screen] { screen->handleBack(); });
    const ModalAnswer<bool> answer(route);
    // The answer is given before the route is dismissed, so the waiting caller gets this result
    // rather than the false that stands for no answer.
    QObject::connect(screen, &OriginalWebScreen::closeRequested, route, [answer, route](bool result) {
        answer.give(result);
        route->dismiss();
    });
    route->present(screen);
    QCoro::Task<std::optional<bool>> waiting = answer.wait();
    const std::optional<bool> result = co_await std::move(waiting);
    co_return result.value_or(false);
}
