#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

class QWidget;

// What the reader hands a bridge; every hook runs on the UI thread, in the order the page acted.
struct ReaderBridgeHooks {
    // level is "error", "warning", "debug", "info" or "log".
    std::function<void(const QString& level, const QString& message)> console;
    // "<code> <description> <failing URL>".
    std::function<void(const QString& error)> error;
    std::function<void()> pageFinished;
    // One JSON text posted by the page through appBridge.postMessage.
    std::function<void(const QString& message)> message;
};

// The reader's only way to its page: loads the page file, runs scripts in it and hands over what
// the page posts. A bridge lives for one page; hooks of a disposed bridge never fire.
class ReaderWebViewBridge {
public:
    virtual ~ReaderWebViewBridge() = default;

    // Loads the HTML file by absolute path; the page may read files under `folder` only.
    virtual QCoro::Task<> loadLocalFile(const QString& folder, const QString& file) = 0;
    // The widget that shows the page; owned by the bridge until placed in a layout.
    virtual QWidget* buildView() = 0;
    // Fails when the page reports a script error.
    virtual QCoro::Task<> runJavaScript(const QString& script) = 0;
    // Paints the page background at once; never fails.
    virtual QCoro::Task<> setBackgroundColor(const QColor& color) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// Builds a bridge and waits until `pageFile` has been handed to loadLocalFile. The reader takes a
// factory so that tests can give it a bridge that records scripts and injects messages.
using ReaderWebViewBridgeFactory = std::function<QCoro::Task<std::unique_ptr<ReaderWebViewBridge>>(
    ReaderBridgeHooks hooks, QString readAccessFolder, QString pageFile)>;

// The QtWebEngine bridge: one QWebChannel object `appBridge` with postMessage(QString).
QCoro::Task<std::unique_ptr<ReaderWebViewBridge>>
createWebViewReaderBridge(ReaderBridgeHooks hooks, QString readAccessFolder, QString pageFile);

// "window.<function>(<arguments as JSON>);" — the one way a script call is written, so that any
// text (quotes, backslashes, "</script>", U+2028) reaches the page intact.
QString readerScriptCall(QStringView function, const nlohmann::json& argumentList);
