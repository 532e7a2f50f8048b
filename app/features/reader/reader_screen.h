#pragma once

#include "app/features/library/article_note.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/reader_options.h"
#include "app/features/reader/reader_page_messages.h"
#include "app/features/reader/reader_screen_inputs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class ClockTimer;
class ReaderErrorView;
class ReaderInspirationCapsule;
class ReaderLoadingCover;
class ReaderProgressTracker;
class ReaderTopBar;

// One article shown as a page in the reader's web view, with its top bar and, when pushed, its
// floating capsule. The screen owns the page bridge, the article as shown, its highlights and
// article notes, the reader options and the reading progress for as long as it lives; going away
// it saves the progress, ends the reading session and asks for an agent snapshot push.
//
// Layers, bottom to top: the page (or the reason there is none, with "返回"), the loading cover
// until the page has its article, the top bar, and the capsule (pushed reader only). The selection
// bubble, the note panel and the search bar stack above them once they exist.
class ReaderScreen final : public QWidget, private ReaderPageListener {
    Q_OBJECT
public:
    // The message shown for an article whose body was never fetched.
    static inline const QString kBodyMissingMessage =
        QStringLiteral("正文尚未就绪（降级收藏行），请先补齐正文");
    static constexpr std::chrono::milliseconds kQueryMarkDelay{120};
    // How long a built page may take to load and take its article before the reader offers to
    // try again, and what it says then.
    static constexpr std::chrono::milliseconds kPageLoadTimeout{8000};
    static inline const QString kPageLoadTimeoutMessage = QStringLiteral("正文加载时间过长，请重试");

    ReaderScreen(ReaderScreenConfig config, ReaderScreenServices services, QWidget* parent = nullptr);
    ~ReaderScreen() override;

    const ReaderScreenConfig& config() const { return config_; }
    // The article as currently shown (progress saves and reloads replace it).
    const Article& currentArticle() const;
    // The options as chosen, and as drawn (the night skin while the application is dark).
    const ReaderOptions& options() const { return options_; }
    ReaderOptions effectiveOptions() const;
    bool appIsDark() const;
    // Highlights, their thoughts and the article notes, as the inspector toggle counts them.
    int assetsCount() const;
    bool readingStarted() const;
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<Highlight>& highlights() const { return highlights_; }
    const QList<ArticleNote>& articleNotes() const { return articleNotes_; }
    bool isGalleryArticle() const;
    // What the last page build decided; empty before one finished.
    const PreparedArticlePage& preparedPage() const { return prepared_; }
    ReaderProgressTracker& progress() const { return *progress_; }

    // The bridge of the current page, or null.
    ReaderWebViewBridge* bridge() const { return bridge_.get(); }
    QWidget* pageView() const { return pageView_; }
    ReaderTopBar* topBar() const { return topBar_; }
    // Null in the embedded reader.
    ReaderInspirationCapsule* capsule() const { return capsule_; }
    ReaderLoadingCover* loadingCover() const { return cover_; }
    ReaderErrorView* errorView() const { return errorView_; }

    // The desktop workspace's flags and handle; a new controller is bound in place of the old.
    void setInspectorOpen(bool open);
    void setNavigationCollapsed(bool collapsed);
    void setEmbedController(ReaderEmbedController* controller);

    // Reads the article again and builds a fresh page that opens at the top (after its body was
    // replaced).
    [[nodiscard]] QCoro::Task<> reloadArticleContent();
    // "重试" after a page did not load in time: builds and loads the page again, at the same place.
    void retryPageLoad();
    // The back button: closes the note panel when open, else saves the progress and asks to be
    // closed (popRequested).
    void handleBack();
    // The system's back (Escape): refused while searching or with the note panel open, which it
    // ends or closes instead; otherwise the progress is saved and true returned.
    bool maybePop();
    void scrollToTop();
    void copyArticleTitle();
    // A change of the options: under the night theme the skin stays; stored without waiting, then
    // pushed to the page.
    [[nodiscard]] QCoro::Task<> applyOptions(ReaderOptions options);
    // The effective options to the page: its background first, then applyOptions.
    [[nodiscard]] QCoro::Task<> pushOptionsToWebView();
    // Reads the highlights and article notes again and brings the page in line.
    [[nodiscard]] QCoro::Task<> refreshAnnotationsFromRepo();
    // Runs a page script without waiting for it; nothing while there is no page. A failure goes
    // to the log.
    void runPageScript(const QString& script);

    // The application's state changed (inactive, hidden, active).
    void handleApplicationState(Qt::ApplicationState state);

Q_SIGNALS:
    // The reader asks whoever shows it to close it.
    void popRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ReaderPageListener
    void onScrollDelta(double delta, double scrollY) override;
    void onTap() override;
    void onProgress(double percent) override;
    void onTitleLongPress() override;

    static bool live(const QPointer<ReaderScreen>& screen);
    QCoro::Task<> initAndPrepare();
    QCoro::Task<> prepareReader();
    QCoro::Task<> startArticle(quint64 token);
    QCoro::Task<> disposeBridge();
    ReaderBridgeHooks makeHooks(quint64 token);
    void installPageView();
    void onPageFinished(quint64 token);
    void onWebMessage(const QString& text);
    void showError(const QString& message);
    // Offers "重试" when the page built for `token` has not taken its article in time.
    void watchPageLoad(quint64 token);
    void markQueryLater();

    void onPaperThemeChanged();
    void onSyncStatusChanged();
    void bindEmbedController();
    void handleTap();
    void openSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name);
    void openTypography();

    // Later layers' state: the current selection, the open note panel and the search.
    bool hasSelection() const { return selectionActive_; }
    bool notePanelOpen() const { return notePanelHighlightId_.has_value(); }
    void dismissSelection();
    void closeNotePanel();
    void exitSearchMode();

    void rebuild();
    void layoutLayers();

    ReaderScreenConfig config_;
    ReaderScreenServices services_;
    ReaderScreenSheets sheets_;
    bool disposing_ = false;

    ReaderOptions options_;
    bool appWasDark_ = false;
    bool loading_ = true;
    std::optional<QString> error_;
    QList<Highlight> highlights_;
    QList<ArticleNote> articleNotes_;
    double topInset_ = 0;
    double bottomInset_ = 0;
    std::unique_ptr<ReaderProgressTracker> progress_;

    std::unique_ptr<ArticlePageBuilder> builder_;
    PreparedArticlePage prepared_;
    std::unique_ptr<ReaderWebViewBridge> bridge_;
    QPointer<QWidget> pageView_;
    // Each page build has its own token; what an older page does is not heard.
    quint64 pageToken_ = 0;
    quint64 bridgeToken_ = 0;
    quint64 finishedEarlyToken_ = 0;
    ReaderMessageDispatcher dispatcher_;
    std::unique_ptr<ClockTimer> queryTimer_;
    std::unique_ptr<ClockTimer> pageLoadTimer_;

    bool selectionActive_ = false;
    std::optional<QString> notePanelHighlightId_;
    bool searching_ = false;

    QWidget* pageHost_;
    ReaderErrorView* errorView_;
    ReaderLoadingCover* cover_;
    ReaderTopBar* topBar_;
    ReaderInspirationCapsule* capsule_ = nullptr;
};
