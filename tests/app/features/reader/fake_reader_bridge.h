#pragma once

#include "app/core/platform/reader_webview_adapter.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

// Lets a test hold script calls back and release them later.
class FakeScriptGate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void released();
};

// A page bridge for tests: records what the reader asks of the page and lets the test play the
// page (post messages, finish loading, fail). Like the real bridge, hooks of a disposed bridge
// never fire.
class FakeReaderBridge final : public ReaderWebViewBridge {
public:
    explicit FakeReaderBridge(ReaderBridgeHooks hooks = {});
    ~FakeReaderBridge() override;

    // What the reader did.
    QStringList scripts() const { return scripts_; }
    // Scripts that begin with `prefix` ("window.loadArticle(").
    QStringList scriptsStartingWith(const QString& prefix) const;
    QString loadedFolder() const { return folder_; }
    QString loadedFile() const { return file_; }
    QList<QColor> backgrounds() const { return backgrounds_; }
    bool isDisposed() const { return disposed_; }
    // The view handed out by buildView, until the bridge is disposed.
    QWidget* view() const { return view_; }
    void clearScripts() { scripts_.clear(); }

    // Playing the page. Each hook runs at once, on the calling thread.
    void post(const QString& text);
    void post(const nlohmann::json& message);
    void finishPage();
    void failLoad(const QString& error);
    void console(const QString& level, const QString& message);

    // Script calls that contain `fragment` fail like a page script error.
    void failScriptsContaining(const QString& fragment) { failing_.append(fragment); }
    // Script calls wait (recorded at once) until releaseScripts(); disposing the bridge ends them
    // with ReaderScriptCancelled, as the real one does.
    void holdScripts();
    void releaseScripts();

    // Runs when the bridge is destroyed.
    void setOnDestroyed(std::function<void()> onDestroyed) { onDestroyed_ = std::move(onDestroyed); }

    // ReaderWebViewBridge
    QCoro::Task<> loadLocalFile(const QString& folder, const QString& file) override;
    QWidget* buildView() override;
    QCoro::Task<> runJavaScript(const QString& script) override;
    QCoro::Task<> setBackgroundColor(const QColor& color) override;
    QCoro::Task<> dispose() override;

private:
    bool live() const { return !disposed_; }
    void takeViewBack();

    ReaderBridgeHooks hooks_;
    QStringList scripts_;
    QString folder_;
    QString file_;
    QList<QColor> backgrounds_;
    bool disposed_ = false;
    QPointer<QWidget> view_;
    QStringList failing_;
    std::unique_ptr<FakeScriptGate> gate_;
    std::function<void()> onDestroyed_;
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

// Makes FakeReaderBridges for the reader and keeps sight of them, so a test can reach the page of
// the bridge the reader is using.
class FakeReaderBridgeFactory {
public:
    FakeReaderBridgeFactory();
    ~FakeReaderBridgeFactory();

    // The factory to hand to the reader. Each bridge has loaded `pageFile` when it is handed over.
    ReaderWebViewBridgeFactory factory();
    // Every page-finished event follows creation at once, from the event loop.
    void setFinishPageOnCreate(bool finish) { state_->finishOnCreate = finish; }

    // The bridge made last, while it lives; null otherwise.
    FakeReaderBridge* latest() const;
    // Bridges made so far, live or not.
    int createdCount() const { return state_->created; }
    // The hooks the reader handed over last.
    const ReaderBridgeHooks& lastHooks() const { return state_->lastHooks; }

private:
    struct State {
        std::vector<FakeReaderBridge*> live;
        int created = 0;
        bool finishOnCreate = false;
        ReaderBridgeHooks lastHooks;
    };
    // A coroutine of its own: its arguments live in its frame, not in a lambda's captures.
    static QCoro::Task<std::unique_ptr<ReaderWebViewBridge>>
    make(std::weak_ptr<State> weak, ReaderBridgeHooks hooks, QString folder, QString pageFile);

    std::shared_ptr<State> state_;
};
