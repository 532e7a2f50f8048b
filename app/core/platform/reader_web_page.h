#pragma once

// The QtWebEngine pieces behind the reader's page bridge (reader_webview_adapter.h); only the
// bridge and its tests use them.

#include "app/core/platform/reader_webview_adapter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

// One page load of one bridge. Each load has a key of its own, carried in the page URL's query
// ("?load=<key>"), so that what an earlier document of the same view still posts, logs or reports
// is told apart and dropped. Once disposed, nothing reaches the hooks again.
//
// A page already showing an article may take the next one in place (no navigation): its state then
// names the document it runs in (`pageUrl`, `documentFolder`) rather than the file it was given.
struct ReaderPageState {
    ReaderBridgeHooks hooks;
    QUrl pageUrl;
    QString pageFolder;     // cleaned absolute path of the article's page file
    QString documentFolder; // folder of the document shown (the page's own unless taken in place)
    QString loadKey;
    bool inPlace = false;
    bool warmUp = false;      // the pool's load of a page without article, ahead of the first reader
    QElapsedTimer handedOver; // since the article went to the document in place
    bool disposed = false;
    bool loadStarted = false;
    bool pageLoaded = false;
    bool initialNavigationAccepted = false;

    void dispose();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void deliverMessage(const QString& text);
    void onRenderProcessGone();
    void openLink(const QUrl& url);
    // Whether a console message from `source` (the URL of the script or document that wrote it)
    // comes from this load's document: the page itself or a script beside it.
    bool ownsConsoleSource(const QString& source) const;
};

// Lets the page read files inside its allowed folders only; every other request is refused. With
// no folders (a view between two readers) nothing is let through. The refusals go to the log as one
// line with their count and the first address, when the page has loaded and, for any since, when
// the folders change (the next reader takes the view) or the guard goes with its page.
class ReaderRequestGuard final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit ReaderRequestGuard(QObject* parent);
    ~ReaderRequestGuard() override;

    void setAllowedFolders(const QStringList& folders);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a file URL resolves, links followed, inside one of the folders.
    bool allows(const QUrl& url) const;

private:
    void reportBlocked();

    QStringList roots_; // canonical, each ending in "/"
    int blocked_ = 0;   // since the last report
    QString firstBlocked_;
};

// The reader's web page. It outlives the bridges that use it in turn: each bridge hands it its
// own state for its one load, and takes it away when disposed. It only ever accepts the load its
// current state asked for, and never navigates away from it.
class ReaderWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    ReaderWebPage(QWebEngineProfile* profile, QObject* parent);

    // The bridge now using the page (null: none); its folders are the only ones the page may read.
    void lease(std::shared_ptr<ReaderPageState> state, const QStringList& allowedFolders);
    void endLease();
    // Leases the page to the pool's load of a page without article (`state`, its `warmUp` set) and
    // starts it; warming() holds from now until that load ends.
    void loadAhead(std::shared_ptr<ReaderPageState> state, const QStringList& allowedFolders);
    const std::shared_ptr<ReaderPageState>& state() const { return state_; }
    // The address of the document that last loaded whole and still runs; empty while a load goes
    // on, after a failed one, or once the page's renderer has gone.
    const QUrl& loadedDocument() const { return loadedDocument_; }
    // The pool's page without article is still loading.
    bool warming() const { return loading_ && state_ && state_->warmUp; }
    // What the page posted through `appBridge`, with the load key its document was loaded under.
    void deliver(const QString& loadKey, const QString& text);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::shared_ptr<ReaderPageState> state_;
    ReaderRequestGuard* guard_;
    QUrl loadedDocument_;
    bool loading_ = false;
};

// The one object on the page's channel, `appBridge`.
class ReaderPageChannel final : public QObject {
    Q_OBJECT
public:
    explicit ReaderPageChannel(ReaderWebPage* page);

public Q_SLOTS:
    void postMessage(const QString& loadKey, const QString& text);

private:
    QPointer<ReaderWebPage> page_;
};

// Warm reader views. Opening an article takes a view whose page and renderer already run instead
// of starting new ones; closing it gives the view back. A view is used by one bridge at a time.
// The views kept idle are deleted when the application is about to quit, and with the pool; every
// bridge over the pool goes before it.
class ReaderWebViewPool {
public:
    ReaderWebViewPool();
    ~ReaderWebViewPool();
    ReaderWebViewPool(const ReaderWebViewPool&) = delete;
    ReaderWebViewPool& operator=(const ReaderWebViewPool&) = delete;

    // Starts the web engine ahead of the first reader: a view loads `pageFile`, a page of the
    // reader folder `readerFolder` that shows no article, and waits idle, so that the first article
    // is taken in place by a page already running. Does nothing once any view was made.
    void warm(const QString& readerFolder, const QString& pageFile);
    // An idle view, or a new one when none is idle.
    QWebEngineView* take();
    // Hides the view and takes it out of its parent; it is kept for the next reader, or deleted
    // when enough are kept already or when it is not `reusable` (its page may hang).
    void giveBack(QWebEngineView* view, bool reusable = true);
    // Deletes the idle views.
    void clear();

    int idleCount() const;
    // Views made so far by this process.
    int createdCount() const { return created_; }

private:
    QWebEngineView* makeView();
    QWebEngineProfile* profile();

    QPointer<QWebEngineProfile> profile_;
    QList<QPointer<QWebEngineView>> idle_;
    int created_ = 0;
    bool quitting_ = false;
    bool watchingQuit_ = false;
    // The context of the quit watch, so that it ends with the pool.
    QObject quitWatch_;
};

// Qt's qwebchannel.js and the page's `appBridge` object, run before any script of the page.
QWebEngineScript readerChannelScript();
