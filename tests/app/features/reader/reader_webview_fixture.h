#pragma once

// A reader page in the real web view, headless: a page folder filled by hand from the shipped
// template and script, the QtWebEngine bridge, and what the page posts.

#include "app/core/platform/reader_web_page.h"
#include "app/core/platform/reader_webview_adapter.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QColor>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

// What render.html is filled with; the other placeholders stay empty.
struct ReaderPageContent {
    QString bodyHtml;
    QString galleryHtml;
    QString title = QStringLiteral("测试文章");
    QString author;
    bool withFooters = false;
    double restorePercent = 0;
};

inline ReaderPageContent pageOf(const QString& bodyHtml)
{
    ReaderPageContent content;
    content.bodyHtml = bodyHtml;
    return content;
}

class ReaderWebViewTest : public ::testing::Test, protected LoggedTest {
protected:
    // How long the page may take to answer. It runs in processes of its own that share the
    // machine; on a loaded one they wait long for a processor (decoding a reader font, say).
    static constexpr int kPageTimeoutMs = 30'000;

    static void SetUpTestSuite();
    // The warm view goes before the web engine does.
    static void TearDownTestSuite();
    // The suite's warm views, kept from one test to the next as the app keeps them.
    static ReaderWebViewPool& pool() { return *pool_; }
    void SetUp() override;
    void TearDown() override;

    // The application-support folder the page may read under.
    QString supportDir() const { return support_; }
    QString articleDir() const;
    // Writes the template and the script to "<support>/reader", and render.html with the page
    // script beside it into the article folder (or `folder`); returns the page file.
    QString writePage(const ReaderPageContent& content, const QString& folder = {});
    // A small PNG of `size` pixels in `color` at `path`.
    static void writePng(const QString& path, int size = 8, const QColor& color = QColor(200, 80, 60));

    // Builds the bridge on `pageFile`, shows its view and waits for the page to be ready.
    void open(const QString& pageFile, const QString& readAccessFolder = {});
    // Waits until the bridge's page has its article: loaded, or taken in place by the document the
    // warm view shows (which says "ready" only when it is new).
    void waitForArticlePage();
    // Whether the bridge's page took its article in place instead of loading a new document.
    bool tookInPlace() const;
    // Opens a page of `bodyHtml` and hands it the article as the reader does.
    void openArticle(const ReaderPageContent& content, const nlohmann::ordered_json& options,
                     const nlohmann::ordered_json& highlights = nlohmann::ordered_json::array(),
                     double percent = 0,
                     const nlohmann::ordered_json& notes = nlohmann::ordered_json::array());

    // Runs a script through the bridge and waits for it.
    void run(const QString& script);
    // Evaluates an expression in the page (of `view`, else of the bridge) and returns its value.
    QVariant evaluate(const QString& expression, QWidget* view = nullptr);
    // Clicks the first element matching `selector`, as a tap would.
    void click(const QString& selector);

    // The page's messages so far, decoded; those of one type.
    std::vector<nlohmann::ordered_json> messages(const std::string& type = {}) const;
    // Waits until a message of `type` (after the first `skip`) arrives; returns it.
    nlohmann::ordered_json waitForMessage(const std::string& type, std::size_t skip = 0,
                                          int timeoutMs = kPageTimeoutMs);
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPageTimeoutMs);
    // Everything the page (of `view`, else of the bridge) sent before now has been heard: it
    // answers a script only after the messages and console lines it sent earlier, which share its
    // one channel to this process.
    void waitForPageToCatchUp(QWidget* view = nullptr);
    // Lets the page run what it has queued (a task, then a timer of `pageDelayMs` in the page,
    // started after the page's next frame when `afterAFrame`) and hears from it after that:
    // whatever the page posted meanwhile has arrived when this returns. (On a loaded machine a
    // page busy with a reader font may draw no frame for seconds.)
    void waitForPageTasks(int pageDelayMs = 0, bool afterAFrame = false);

    // Options as the reader sends them for the paper skin at 18 px.
    static nlohmann::ordered_json defaultOptions();
    static nlohmann::ordered_json highlightJson(const QString& id, const QString& quote, int startBlock,
                                                int startOffset, int endBlock, int endOffset,
                                                const QString& prefix = {}, const QString& suffix = {});
    // Saves a picture of the view when LUMORA_READER_SNAPSHOT_DIR names a folder (to look at it).
    void snapshot(const QString& name);

    static inline std::unique_ptr<ReaderWebViewPool> pool_;
    const Screenshots snapshots_{std::chrono::milliseconds(0), "LUMORA_READER_SNAPSHOT_DIR"};
    TempHome home_;
    FakeClock clock_;
    QString support_;
    std::unique_ptr<ReaderWebViewBridge> bridge_;
    QStringList rawMessages_;
    QStringList console_;
    QStringList errors_;
    QList<QUrl> openedLinks_;
    int pageFinished_ = 0;
    int pageGone_ = 0;
};
