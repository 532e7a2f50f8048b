#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

class QWidget;
class ReaderWebViewPool;

// What the reader hands a bridge; every hook runs on the UI thread, in the order the page acted.
struct ReaderBridgeHooks {
    // level is "error", "warning", "debug", "info" or "log".
    std::function<void(const QString& level, const QString& message)> console;
    // "<code> <description> <failing URL>".
    std::function<void(const QString& error)> error;
    std::function<void()> pageFinished;
    // The page's renderer ended (crashed, killed, out of memory): the page shows nothing any more.
    std::function<void()> pageGone;
    // One JSON text posted by the page through appBridge.postMessage.
    std::function<void(const QString& message)> message;
    // Opens a link the user clicked on the page (http or https with a host, already checked) in the
    // system browser. Empty: the desktop's URL handler.
    std::function<void(const QUrl& url)> openLink;
};

// A script call whose page went away before it answered: its bridge was disposed, or its document
// was replaced by the next article's. Nobody waits for that page any more, so it is no error.
class ReaderScriptCancelled : public std::runtime_error {
public:
    ReaderScriptCancelled()
        : std::runtime_error("the page of this script call went away")
    {}
};

// The page file is not inside the folder the page may read (the article's file lies outside the
// library).
class ReaderPageRefused : public UserFacingError {
public:
    explicit ReaderPageRefused(const QString& description)
        : UserFacingError(QStringLiteral("正文文件不在资料库中，请重新抓取正文"), description)
    {}
};

// The reader's only way to its page: loads the page file, runs scripts in it and hands over what
// the page posts. A bridge lives for one page; hooks of a disposed bridge never fire.
class ReaderWebViewBridge {
public:
    virtual ~ReaderWebViewBridge() = default;

    // Loads the HTML file by absolute path; the page may read files under `folder` only (an
    // implementation may narrow that further).
    virtual QCoro::Task<> loadLocalFile(const QString& folder, const QString& file) = 0;
    // The widget that shows the page. It stays the bridge's: the reader may place it in a layout
    // while the bridge lives, and disposing or destroying the bridge takes it out again (the
    // widget may serve the next bridge), so nobody else deletes it.
    virtual QWidget* buildView() = 0;
    // Fails when the page reports a script error; with ReaderScriptCancelled when the page went
    // away first.
    virtual QCoro::Task<> runJavaScript(const QString& script) = 0;
    // Paints the page background at once; never fails.
    virtual QCoro::Task<> setBackgroundColor(const QColor& color) = 0;
    virtual QCoro::Task<> dispose() = 0;
    // True while the page file is being handed to a document that already runs, which takes it
    // in order: a script run from now reaches the new article once the document has taken it, and
    // ends as cancelled if the document could not (the bridge then loads the page file instead).
    virtual bool takesInPlace() const { return false; }
};

// Builds a bridge and waits until `pageFile` has been handed to loadLocalFile. The reader takes a
// factory so that tests can give it a bridge that records scripts and injects messages.
using ReaderWebViewBridgeFactory = std::function<QCoro::Task<std::unique_ptr<ReaderWebViewBridge>>(
    ReaderBridgeHooks hooks, QString readAccessFolder, QString pageFile)>;

// The QtWebEngine bridge: one QWebChannel object `appBridge` with postMessage(QString); what the
// page posts before the channel is up waits in the page and arrives in order. The page never
// navigates away: clicked http(s) links go to `openLink`, every other navigation is refused. It
// may read only the files of its own folder and of the reader folder "<readAccessFolder>/reader"
// (template, script, fonts); every other file and every network request is refused. Throws
// ReaderPageRefused when `pageFile` does not lie inside `readAccessFolder`.
//
// The web view and its renderer are kept warm in `pool` between bridges: a new bridge loads its
// page into the view the last disposed one gave back, so opening the next article starts no new
// renderer. What the earlier document still posts, logs or reports never reaches the new bridge.
// The pool outlives the bridge.
QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> createWebViewReaderBridge(ReaderWebViewPool& pool,
                                                                            ReaderBridgeHooks hooks,
                                                                            QString readAccessFolder,
                                                                            QString pageFile);
// createWebViewReaderBridge over `pool`, as the reader takes it.
ReaderWebViewBridgeFactory webViewReaderBridges(ReaderWebViewPool& pool);

// "window.<function>(<arguments as JSON>);" — the one way a script call is written, so that any
// text (quotes, backslashes, "</script>", U+2028) reaches the page intact. `function` is a dotted
// name ("readerSearch.set"); anything else throws std::invalid_argument. `argumentList` is a JSON
// list, one element per argument; objects keep their members' order.
QString readerScriptCall(QStringView function, const nlohmann::ordered_json& argumentList);
// nlohmann::json sorts an object's members, and the page reads them in the order written.
QString readerScriptCall(QStringView function, const nlohmann::json& argumentList) = delete;
// `text` as a script string literal, encoded as readerScriptCall encodes its arguments.
QString readerScriptString(const QString& text);
