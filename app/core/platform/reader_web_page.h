#pragma once

// The QtWebEngine pieces behind the reader's page bridge (reader_webview_adapter.h); only the
// bridge uses them.

#include "app/core/platform/reader_webview_adapter.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

// What the page's parts share with the bridge. Once disposed, nothing reaches the hooks again.
struct ReaderPageState {
    ReaderBridgeHooks hooks;
    QUrl pageUrl;
    bool disposed = false;
    bool pageLoaded = false;
    bool initialNavigationAccepted = false;

    void dispose();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onLoadFinished(bool ok);
    void deliverMessage(const QString& text);
    void openLink(const QUrl& url);
};

// The one object on the page's channel, `appBridge`.
class ReaderPageChannel final : public QObject {
    Q_OBJECT
public:
    ReaderPageChannel(std::shared_ptr<ReaderPageState> state, QObject* parent);

public Q_SLOTS:
    void postMessage(const QString& text);

private:
    std::shared_ptr<ReaderPageState> state_;
};

// Loads the page file once and never navigates away from it.
class ReaderWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    ReaderWebPage(QWebEngineProfile* profile, std::shared_ptr<ReaderPageState> state, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::shared_ptr<ReaderPageState> state_;
};

// Lets the page read files inside its allowed folders only; every other request is refused. The
// refusals go to the log as one line with their count and the first address, when the page (its
// parent) has loaded and, for any since, when the guard goes with its page.
class ReaderRequestGuard final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    ReaderRequestGuard(const QStringList& allowedFolders, QObject* parent);
    ~ReaderRequestGuard() override;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a file URL resolves, links followed, inside one of the folders.
    bool allows(const QUrl& url) const;

private:
    void reportBlocked();

    QStringList roots_; // canonical, each ending in "/"
    int blocked_ = 0;   // since the last report
    QString firstBlocked_;
};

// Qt's qwebchannel.js and the page's `appBridge` object, run before any script of the page.
QWebEngineScript readerChannelScript();
