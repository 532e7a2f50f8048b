#include "app/core/platform/reader_web_page.h"

#include "account/src/log/unified_log.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestInfo>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ReaderWeb"_s;

// Without query, fragment and user: those may carry a session.
QString shownUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QUrl withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

// The canonical form of an existing path; for a missing file, its canonical folder and its name.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
}

// Waits in the page for the channel; posts made before it is up keep their order.
constexpr auto kBootstrap = R"JS(
(function () {
  'use strict';
  if (window.appBridge) return;
  var queue = [];
  var target = null;
  function post(text) {
    text = String(text);
    if (target) target.postMessage(text);
    else queue.push(text);
  }
  Object.defineProperty(window, 'appBridge', {
    value: Object.freeze({ postMessage: post }),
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
      for (var i = 0; i < pending.length; i++) target.postMessage(pending[i]);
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
    hooks = {};
}

void ReaderPageState::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    // Only the page's own first load counts: a refused navigation later is no load error.
    if (disposed || pageLoaded || info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        withoutFragment(info.url()) != pageUrl)
        return;
    if (const auto hook = hooks.error)
        hook(QString::number(info.errorCode()) + u' ' + info.errorString() + u' ' + info.url().toString());
}

void ReaderPageState::onLoadFinished(bool ok)
{
    if (disposed || !ok || pageLoaded)
        return;
    pageLoaded = true;
    if (const auto hook = hooks.pageFinished)
        hook();
}

void ReaderPageState::deliverMessage(const QString& text)
{
    if (disposed)
        return;
    // A copy: the hook may dispose this bridge while it runs.
    if (const auto hook = hooks.message)
        hook(text);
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
    if (const auto hook = hooks.openLink)
        hook(url);
    else if (!QDesktopServices::openUrl(url))
        UnifiedLog::warn(kTag, u"open link in browser failed"_s);
}

ReaderPageChannel::ReaderPageChannel(std::shared_ptr<ReaderPageState> state, QObject* parent)
    : QObject(parent)
    , state_(std::move(state))
{}

void ReaderPageChannel::postMessage(const QString& text)
{
    state_->deliverMessage(text);
}

ReaderWebPage::ReaderWebPage(QWebEngineProfile* profile, std::shared_ptr<ReaderPageState> state,
                             QObject* parent)
    : QWebEnginePage(profile, parent)
    , state_(std::move(state))
{}

bool ReaderWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && !state_->initialNavigationAccepted && !state_->disposed &&
        withoutFragment(url) == state_->pageUrl) {
        state_->initialNavigationAccepted = true;
        return true;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked)
        state_->openLink(url);
    else
        UnifiedLog::debug(kTag, u"refused navigation to "_s + shownUrl(url));
    return false;
}

void ReaderWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                             const QString&)
{
    if (state_->disposed)
        return;
    const QString name = level == ErrorMessageLevel     ? u"error"_s
                         : level == WarningMessageLevel ? u"warning"_s
                                                        : u"info"_s;
    if (const auto hook = state_->hooks.console)
        hook(name, message);
}

QWebEnginePage* ReaderWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

ReaderRequestGuard::ReaderRequestGuard(const QStringList& allowedFolders, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
    for (const QString& folder : allowedFolders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString root =
            canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
        roots_.append(root.endsWith(u'/') ? root : root + u'/');
    }
    if (auto* page = qobject_cast<QWebEnginePage*>(parent))
        connect(page, &QWebEnginePage::loadFinished, this, &ReaderRequestGuard::reportBlocked);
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
    blocked_ = 0;
    firstBlocked_.clear();
}

bool ReaderRequestGuard::allows(const QUrl& url) const
{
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

QWebEngineScript readerChannelScript()
{
    static const QString source = []() -> QString {
        QFile file(u":/qtwebchannel/qwebchannel.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("qwebchannel.js is missing from Qt's resources");
        return QString::fromUtf8(file.readAll()) + QString::fromUtf8(kBootstrap);
    }();
    QWebEngineScript script;
    script.setName(u"lumora-reader-channel"_s);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}
