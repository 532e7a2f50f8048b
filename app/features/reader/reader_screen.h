#pragma once

#include "app/features/library/annotation_editor.h"
#include "app/features/library/article_note.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_message_routing.h"
#include "app/features/reader/reader_page_messages.h"
#include "app/features/reader/reader_screen_inputs.h"
#include "app/features/reader/reader_screen_layers.h"
#include "app/features/reader/reader_tools.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;
class LibraryChangeSubscription;
class ReaderAppearance;
class ReaderEmbedding;
class ReaderProgressTracker;
class ReaderSelectionBubble;

// One article shown as a page in the reader's web view, with its top bar and, when pushed, its
// floating capsule. The screen owns the page bridge, the article as shown, its highlights, its
// tools (ReaderTools), its appearance and the reading progress for as long as it lives; going away
// it saves the progress, ends the reading session and asks for an agent snapshot push.
//
// Layers, bottom to top: the page (or the reason there is none, with "返回"), the loading cover
// until the page has its article, the top bar, and the capsule (pushed reader only). The selection
// bubble, the note panel and the search bar stack above them once they exist.
class ReaderScreen final : public QWidget, public ReaderHost {
    Q_OBJECT
public:
    // The message shown for an article whose body was never fetched.
    static inline const QString kBodyMissingMessage = QStringLiteral("正文还没有抓取下来，请先补齐正文");
    static constexpr std::chrono::milliseconds kQueryMarkDelay{120};
    // How long a built page may take to load and take its article before the reader offers to
    // try again, and what it says then.
    static constexpr std::chrono::milliseconds kPageLoadTimeout{8000};
    static inline const QString kPageLoadTimeoutMessage = QStringLiteral("正文加载时间过长，请重试");

    ReaderScreen(ReaderScreenConfig config, ReaderScreenServices services, QWidget* parent = nullptr);
    ~ReaderScreen() override;

    // ReaderHost
    QWidget& hostWidget() override { return *this; }
    const ReaderScreenConfig& config() const override { return config_; }
    const ReaderScreenServices& services() const override { return services_; }
    // The article as currently shown (progress saves and reloads replace it).
    const Article& currentArticle() const override;
    // The options as chosen and as drawn, and their changes.
    ReaderAppearance& appearance() const { return *appearance_; }
    ReaderOptions effectiveOptions() const override;
    bool closing() const override { return disposing_; }
    bool pageShown() const override { return !loading_ && !error_; }
    double topInset() const override { return topInset_; }
    void rebuild() override;
    bool hasSelection() const override;
    bool notePanelOpen() const override;
    void slotMissing(const QString& name) override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> askForNote(QString quote, QString initialText,
                                                                 QString confirmLabel) override;

    // The reader's tools.
    const ReaderTools& tools() const { return tools_; }

    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    ReaderHighlights& highlights() override { return *highlights_; }
    // What the last page build decided; empty before one finished.
    const PreparedArticlePage& preparedPage() const override { return prepared_; }
    ReaderProgressTracker& progress() const override { return *progress_; }

    // The bridge of the current page, or null.
    ReaderWebViewBridge* bridge() const { return bridge_.get(); }
    QWidget* pageView() const override { return pageView_; }
    const ReaderScreenLayers& layers() const { return layers_; }

    // The desktop workspace's toggles and handle, as it last set them.
    ReaderEmbedding& embedding() const { return *embedding_; }

    // Reads the article again and builds a fresh page that opens at the top (after its body was
    // replaced).
    [[nodiscard]] QCoro::Task<> reloadArticleContent() override;
    [[nodiscard]] QCoro::Task<> restartPage() override;
    ArticleTranslationState& shownTranslation() override { return prepared_.translation; }
    // "重试" after a page did not load in time: builds and loads the page again, at the same place.
    void retryPageLoad();
    // The back button: closes the note panel when open, else saves the progress and asks to be
    // closed (popRequested).
    void handleBack();
    // The system's back (Escape): refused while searching or with the note panel open, which it
    // ends or closes instead; otherwise the progress is saved and true returned.
    bool maybePop();
    void scrollToTop();
    // The effective options to the page: its background first, then its applyOptions.
    [[nodiscard]] QCoro::Task<> pushOptionsToWebView();
    // Reads the highlights and article notes again and brings the page in line.
    [[nodiscard]] QCoro::Task<> refreshAnnotationsFromRepo();
    // Runs a page script without waiting for it; nothing while there is no page. A failure goes
    // to the log.
    void runPageScript(const QString& script) override;

    // The application's state changed (inactive, hidden, active).
    void handleApplicationState(Qt::ApplicationState state);

    // --- the selection and the highlights (reader_screen_selection.cpp) ---
    // Drops the selection here and on the page.
    void dismissSelection() override;

    // The note panel (reader_screen_notes.cpp).
    void closeNotePanel() override;

    // Ctrl+F anywhere in the reader, the page included: find in the article through the same
    // route as the bar's button, or, while finding, the query selected in the bar again.
    void findKeyPressed();

Q_SIGNALS:
    // The reader asks whoever shows it to close it.
    void popRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The page's messages reach the screen's sheets through it.
    friend class ReaderMessageRouting;

    struct Annotations {
        QString articleId;
        QList<Highlight> highlights;
        QList<ArticleNote> notes;
    };

    static bool live(const QPointer<ReaderScreen>& screen);
    QCoro::Task<> initAndPrepare();
    QCoro::Task<> prepareReader();
    QCoro::Task<> startArticle(quint64 token);
    QCoro::Task<Annotations> readAnnotations();
    QCoro::Task<> disposeBridge();
    ReaderBridgeHooks makeHooks(quint64 token);
    void installPageView();
    void onPageFinished(quint64 token);
    void onWebMessage(const QString& text);
    void showError(const QString& message);
    // Offers "重试" when the page built for `token` has not taken its article in time.
    void watchPageLoad(quint64 token);
    void markQueryLater();

    // Rows another device wrote arrived: the page's annotations are read again.
    void onRowsPulled();
    void openSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name);
    void openTypography();

    void layoutLayers();

    // The highlights (reader_screen_selection.cpp).
    QCoro::Task<> showStoredAnnotations();
    void openSelectionSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name);

    ReaderScreenConfig config_;
    ReaderScreenServices services_;
    ReaderScreenSheets sheets_;
    bool disposing_ = false;

    std::unique_ptr<ReaderAppearance> appearance_;
    std::unique_ptr<ReaderEmbedding> embedding_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::unique_ptr<ReaderHighlights> highlights_;
    // The annotations the first page takes, asked for as the screen is made: a reload of the whole
    // library asked for just after then does not stand before them in the database's queue.
    std::optional<QCoro::Task<Annotations>> firstAnnotations_;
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
    // The last page build whose document finished loading (or took its article in place).
    quint64 finishedToken_ = 0;
    ReaderMessageRouting routing_;
    ReaderMessageDispatcher dispatcher_;
    std::unique_ptr<ClockTimer> queryTimer_;
    std::unique_ptr<ClockTimer> pageLoadTimer_;
    // Only what a sync run pulled: the reader's own writes are on the page already.
    std::unique_ptr<LibraryChangeSubscription> pulledRows_;

    ReaderScreenLayers layers_;
    ReaderTools tools_;
};
