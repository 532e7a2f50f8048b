/*
 * Runs local reader pages in pooled web views and passes their messages, link clicks and load
 * results to the hooks of the bridge that holds the page. Each page keeps one leased state; posts
 * with another load key and load reports for another address are dropped there. File requests are
 * checked separately, against the folders set with the lease. A view is taken from the pool, its
 * page leased and loaded, and giving the view back ends the lease. Handlers hold their own pointer
 * to the state, because a hook may end the lease while it runs.
 */
#include "app/core/platform/reader_web_page.h"

#include "account/src/log/unified_log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ReaderWeb"_s;

// Without query, fragment and user: those may carry a session.
QString shownUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// For comparing documents: an anchor does not change which document is shown. The query stays,
// since its load key tells two loads of the same file apart.
QUrl withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

// The canonical form of an existing path; for a missing file, its canonical folder and its name.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    // Empty when nothing exists at the path. The folder is then resolved alone, so with "/a/link"
    // pointing to "/b", an absent "/a/link/x.png" still becomes "/b/x.png".
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    // An empty result means that the folder does not exist either; allows() refuses it.
    return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
}

// Waits in the page for the channel; posts made before it is up keep their order. Every post
// carries the key of the load that made this document (or of the article it took in place since),
// so the app can drop what a document or article that has since been replaced still sends.
constexpr auto kBootstrap = R"JS(
(function () {
  'use strict';
  if (window.appBridge) return;
  var found = /[?&]load=([0-9]+)/.exec(location.search);
  var loadKey = found ? found[1] : '';
  var queue = [];
  var target = null;
  function post(text) {
    text = String(text);
    if (target) target.postMessage(loadKey, text);
    else queue.push(text);
  }
  Object.defineProperty(window, 'appBridge', {
    value: Object.freeze({
      postMessage: post,
      get loadKey() { return loadKey; }
    }),
    writable: false,
    configurable: false
  });
  // The next article taken in place gets a key of its own, as a load would.
  Object.defineProperty(window, '__lumoraRekey', {
    value: function (key) { loadKey = String(key); },
    writable: false,
    configurable: false
  });
  var connecting = false;
  function connect() {
    if (connecting || !window.qt || !window.qt.webChannelTransport) return;
    connecting = true;
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      target = channel.objects.appBridge;
      var pending = queue;
      queue = [];
      for (var i = 0; i < pending.length; i++) target.postMessage(loadKey, pending[i]);
    });
  }
  connect();
  document.addEventListener('DOMContentLoaded', connect);
  window.addEventListener('load', connect);
})();
)JS";

} // namespace

void ReaderPageState::dispose()
{
    disposed = true;
    // Each handler runs a local copy of its hook, so emptying them here does not pull a function
    // away while it is running.
    hooks = {};
}

void ReaderPageState::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    // Only this state's own load counts: a refused navigation later, or what an earlier document
    // of the same view reports, is none of its business.
    if (disposed || pageLoaded || withoutFragment(info.url()) != pageUrl)
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // From here on, console messages and the end of the renderer are taken as this load's own.
        loadStarted = true;
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (info.isErrorPage())
            return;
        // Set before the hook runs; further loading reports are ignored until the renderer ends.
        pageLoaded = true;
        if (const auto hook = hooks.pageFinished)
            hook();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (const auto hook = hooks.error)
            hook(QString::number(info.errorCode()) + u' ' + info.errorString() + u' ' +
                 info.url().toString());
        return;
    // A stopped load is neither finished nor failed, so no hook hears of it.
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    }
}

void ReaderPageState::deliverMessage(const QString& text)
{
    if (disposed)
        return;
    // A copy: the hook may dispose this bridge while it runs.
    if (const auto hook = hooks.message)
        hook(text);
}

void ReaderPageState::onRenderProcessGone()
{
    // Without a started load or an article taken in place, the renderer that ended was showing
    // something else.
    if (disposed || (!loadStarted && !inPlace))
        return;
    pageLoaded = false;
    UnifiedLog::warn(kTag, u"the page's renderer ended"_s);
    if (const auto hook = hooks.pageGone)
        hook();
}

void ReaderPageState::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        UnifiedLog::warn(kTag, u"refused link with scheme "_s + (scheme.isEmpty() ? u"(none)"_s : scheme));
        return;
    }
    if (disposed)
        return;
    UnifiedLog::info(kTag, u"open link in browser: "_s + shownUrl(url));
    // A hook takes the link over entirely; the system browser is used only when none is set.
    if (const auto hook = hooks.openLink)
        hook(url);
    else if (!QDesktopServices::openUrl(url))
        UnifiedLog::warn(kTag, u"open link in browser failed"_s);
}

bool ReaderPageState::ownsConsoleSource(const QString& source) const
{
    if (!loadStarted)
        return false;
    // A message without a source cannot be told apart, so it counts as this document's.
    if (source.isEmpty())
        return true;
    const QUrl url(source);
    if (withoutFragment(url) == pageUrl)
        return true;
    // With documentFolder "/r", "/r/app.js" belongs to the page but "/r/lib/app.js" does not. A
    // query rules a file out, because an earlier load of the same page differs only in its "load="
    // value.
    return url.isLocalFile() && url.query().isEmpty() &&
           QFileInfo(QDir::cleanPath(url.toLocalFile())).path() == documentFolder;
}

ReaderPageChannel::ReaderPageChannel(ReaderWebPage* page)
    : QObject(page)
    , page_(page)
{}

// Called by the page's script through the web channel; the key is the one the document holds at
// the time of posting.
void ReaderPageChannel::postMessage(const QString& loadKey, const QString& text)
{
    if (page_)
        page_->deliver(loadKey, text);
}

ReaderWebPage::ReaderWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , guard_(new ReaderRequestGuard(this))
{
    setUrlRequestInterceptor(guard_);
    QObject::connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The page's own fields are updated before the state hears of the change, so a hook that
        // asks loadedDocument() or warming() gets the new answer.
        loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage())
            loadedDocument_ = withoutFragment(info.url());
        else if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
            loadedDocument_.clear();
        // A copy: a hook may end the lease while it runs.
        if (const std::shared_ptr<ReaderPageState> state = state_)
            state->onLoadingChanged(info);
    });
    QObject::connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        loadedDocument_.clear();
        loading_ = false;
        if (const std::shared_ptr<ReaderPageState> state = state_)
            state->onRenderProcessGone();
    });
}

// Replaces whatever state was held before. Setting the folders also logs the requests refused so
// far, so that they are not counted towards the new holder.
void ReaderWebPage::lease(std::shared_ptr<ReaderPageState> state, const QStringList& allowedFolders)
{
    state_ = std::move(state);
    guard_->setAllowedFolders(allowedFolders);
}

void ReaderWebPage::loadAhead(std::shared_ptr<ReaderPageState> state, const QStringList& allowedFolders)
{
    // Copied first, because the state pointer is empty once it has been moved into the lease.
    const QUrl url = state->pageUrl;
    lease(std::move(state), allowedFolders);
    // Before the engine says it started: a reader may ask in between.
    loading_ = true;
    // The lease has to be in place by now: acceptNavigationRequest() only accepts the address of
    // the leased state.
    load(url);
}

// Afterwards posts find no state, navigations are refused and no file request is let through,
// while the document itself stays loaded for the next holder.
void ReaderWebPage::endLease()
{
    state_.reset();
    guard_->setAllowedFolders({});
}

void ReaderWebPage::deliver(const QString& loadKey, const QString& text)
{
    const std::shared_ptr<ReaderPageState> state = state_;
    // With state key "7", a post still carrying "6" is dropped. A state without a key receives
    // nothing.
    if (!state || state->loadKey.isEmpty() || loadKey != state->loadKey)
        return;
    state->deliverMessage(text);
}

// Accepts one main-frame navigation per state, the one to its own page address; a second request
// for that address is refused too. A clicked link goes to openLink(), yet the result stays false,
// so the page keeps its document.
bool ReaderWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const std::shared_ptr<ReaderPageState> state = state_;
    if (isMainFrame && state && !state->initialNavigationAccepted && !state->disposed &&
        withoutFragment(url) == state->pageUrl) {
        state->initialNavigationAccepted = true;
        return true;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked && state)
        state->openLink(url);
    else
        UnifiedLog::debug(kTag, u"refused navigation to "_s + shownUrl(url));
    return false;
}

void ReaderWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                             const QString& source)
{
    // The earlier document of this view may still write while it unloads.
    const std::shared_ptr<ReaderPageState> state = state_;
    if (!state || state->disposed || !state->ownsConsoleSource(source))
        return;
    const QString name = level == ErrorMessageLevel     ? u"error"_s
                         : level == WarningMessageLevel ? u"warning"_s
                                                        : u"info"_s;
    if (const auto hook = state->hooks.console)
        hook(name, message);
}

QWebEnginePage* ReaderWebPage::createWindow(WebWindowType)
{
    // With no page to put it in, a request for a new window or tab opens nothing.
    return nullptr;
}

ReaderRequestGuard::ReaderRequestGuard(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
    // The page passes itself while it is still being constructed, but its QWebEnginePage part is
    // already complete, so the signal can be connected.
    if (auto* page = qobject_cast<QWebEnginePage*>(parent))
        connect(page, &QWebEnginePage::loadFinished, this, &ReaderRequestGuard::reportBlocked);
}

void ReaderRequestGuard::setAllowedFolders(const QStringList& folders)
{
    // Must come before the change, so that the count belongs to the folders that refused the
    // requests.
    reportBlocked();
    roots_.clear();
    for (const QString& folder : folders) {
        // allows() compares canonical paths, so the roots must be resolved the same way; a folder
        // that does not exist falls back to its cleaned absolute path.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString root =
            canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
        // The closing slash keeps "/lib/art" from matching "/lib/art2/x.png".
        roots_.append(root.endsWith(u'/') ? root : root + u'/');
    }
}

ReaderRequestGuard::~ReaderRequestGuard()
{
    reportBlocked();
}

void ReaderRequestGuard::reportBlocked()
{
    if (blocked_ == 0)
        return;
    UnifiedLog::info(kTag, u"blocked %1 requests, first: %2"_s.arg(blocked_).arg(firstBlocked_));
    // Starts a new count, so each refusal is reported once although three events can trigger a
    // report.
    blocked_ = 0;
    firstBlocked_.clear();
}

bool ReaderRequestGuard::allows(const QUrl& url) const
{
    // Refuses web, data and resource addresses alike, whatever the folders are.
    if (!url.isLocalFile())
        return false;
    const QString path = resolvedPath(url.toLocalFile());
    if (path.isEmpty())
        return false;
    for (const QString& root : roots_) {
        if (path.startsWith(root))
            return true;
    }
    return false;
}

void ReaderRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (allows(info.requestUrl()))
        return;
    info.block(true);
    // Counted, not logged one by one: a page of thousands of missing images would fill the log.
    if (blocked_++ == 0)
        firstBlocked_ = shownUrl(info.requestUrl());
}

// --- the pool -----------------------------------------------------------------------------------

namespace {

// One warm view covers opening one article after another; a second reader open at the same time
// (a pushed reader over the workspace) gets a view of its own that is not kept.
constexpr qsizetype kKeptIdle = 1;

void applyReaderSettings(QWebEngineSettings* settings)
{
    using S = QWebEngineSettings;
    settings->setAttribute(S::JavascriptEnabled, true);
    // The page and its scripts are files themselves; ReaderRequestGuard narrows this down to the
    // leased folders.
    settings->setAttribute(S::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(S::JavascriptCanOpenWindows, false);
    settings->setAttribute(S::JavascriptCanAccessClipboard, false);
    settings->setAttribute(S::ErrorPageEnabled, false);
    settings->setAttribute(S::PluginsEnabled, false);
    settings->setAttribute(S::PdfViewerEnabled, false);
    settings->setAttribute(S::AutoLoadIconsForPage, false);
    settings->setAttribute(S::TouchIconsEnabled, false);
    settings->setAttribute(S::LocalStorageEnabled, false);
    settings->setAttribute(S::DnsPrefetchEnabled, false);
    settings->setAttribute(S::NavigateOnDropEnabled, false);
    settings->setAttribute(S::FullScreenSupportEnabled, false);
    settings->setAttribute(S::AllowRunningInsecureContent, false);
    settings->setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(S::ScrollAnimatorEnabled, true);
}

} // namespace

ReaderWebViewPool::ReaderWebViewPool() = default;

ReaderWebViewPool::~ReaderWebViewPool()
{
    clear();
}

QWebEngineProfile* ReaderWebViewPool::profile()
{
    // Off the record: the reader page keeps no cookies, cache or storage between runs.
    if (!profile_) {
        // The application owns the profile, not the pool, because Qt requires a profile to outlive
        // the pages made with it.
        profile_ = new QWebEngineProfile(QCoreApplication::instance());
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
    }
    return profile_;
}

QWebEngineView* ReaderWebViewPool::makeView()
{
    // Connected with the first view, and only once; the application object must exist by then.
    if (!watchingQuit_) {
        watchingQuit_ = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &quitWatch_, [this] {
            // Set before clearing, so that a view given back from now on is deleted at once
            // instead of kept.
            quitting_ = true;
            clear();
        });
    }
    auto* view = new QWebEngineView();
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAcceptDrops(false);
    // The view owns the page, and the page owns the channel and its object, so deleting the view
    // frees them all.
    auto* page = new ReaderWebPage(profile(), view);
    applyReaderSettings(page->settings());
    view->setPage(page);

    auto* channel = new QWebChannel(page);
    // The name must match the one the injected script looks up in channel.objects, and the channel
    // must be in the same script world as that script.
    channel->registerObject(u"appBridge"_s, new ReaderPageChannel(page));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    page->scripts().insert(readerChannelScript());
    ++created_;
    return view;
}

void ReaderWebViewPool::warm(const QString& readerFolder, const QString& pageFile)
{
    // Counts views ever made, not idle ones, so a call after the first reader has opened changes
    // nothing.
    if (created_ > 0 || quitting_)
        return;
    QWebEngineView* view = makeView();
    auto* page = qobject_cast<ReaderWebPage*>(view->page());
    // A load of its own that no bridge hears: key 0 is never a bridge's.
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(pageFile));
    url.setQuery(u"load=0"_s);
    auto state = std::make_shared<ReaderPageState>();
    state->loadKey = u"0"_s;
    // Keeps the query, since the navigation is accepted only if its address equals this one.
    state->pageUrl = url;
    state->pageFolder = QFileInfo(url.toLocalFile()).path();
    state->documentFolder = state->pageFolder;
    state->warmUp = true;
    page->loadAhead(std::move(state), {readerFolder});
    // Idle although still loading: take() may hand it out before the load ends, which warming()
    // reveals.
    idle_.append(view);
}

QWebEngineView* ReaderWebViewPool::take()
{
    while (!idle_.isEmpty()) {
        // The latest view returned goes out first. An entry is null if its view was deleted
        // elsewhere, and is then skipped.
        const QPointer<QWebEngineView> view = idle_.takeLast();
        if (view)
            return view;
    }
    return makeView();
}

void ReaderWebViewPool::giveBack(QWebEngineView* view, bool reusable)
{
    if (!view)
        return;
    view->hide();
    // Without this, the former parent would delete the view along with its other children.
    view->setParent(nullptr);
    if (auto* page = qobject_cast<ReaderWebPage*>(view->page()))
        page->endLease();
    // Entries of deleted views would otherwise fill the one kept place.
    idle_.removeAll(nullptr);
    // When two readers close, the first view is kept; the second finds one idle view already and
    // is deleted.
    if (reusable && !quitting_ && idle_.size() < kKeptIdle) {
        idle_.append(view);
        return;
    }
    if (quitting_)
        // No event loop is left to run a later deletion.
        delete view;
    else
        // Later: the view may be inside one of its own signals.
        view->deleteLater();
}

void ReaderWebViewPool::clear()
{
    // The list is emptied before any view is deleted, so code run by a destructor does not meet a
    // half-deleted list.
    const QList<QPointer<QWebEngineView>> idle = std::exchange(idle_, {});
    for (const QPointer<QWebEngineView>& view : idle)
        delete view.data();
}

int ReaderWebViewPool::idleCount() const
{
    int count = 0;
    for (const QPointer<QWebEngineView>& view : idle_)
        count += view ? 1 : 0;
    return count;
}

QWebEngineScript readerChannelScript()
{
    // Built on the first call and then shared. If the resource cannot be read the exception leaves
    // it unset, and the next call tries again.
    static const QString source = []() -> QString {
        QFile file(u":/qtwebchannel/qwebchannel.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("qwebchannel.js is missing from Qt's resources");
        // Qt's script comes first because the page's part uses the QWebChannel constructor it
        // defines.
        return QString::fromUtf8(file.readAll()) + QString::fromUtf8(kBootstrap);
    }();
    QWebEngineScript script;
    script.setName(u"lumora-reader-channel"_s);
    script.setSourceCode(source);
    // Early enough that the page's own scripts find appBridge; posts made before the channel is up
    // wait in its queue.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Frames inside the page get no appBridge of their own.
    script.setRunsOnSubFrames(false);
    return script;
}
