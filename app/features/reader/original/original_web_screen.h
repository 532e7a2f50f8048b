#pragma once

#include "app/features/library/article.h"
#include "app/features/reader/original/original_web_capture_bar.h"
#include "app/features/reader/original/original_web_page.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <optional>

class AppToast;
class ArticleRepository;
class CaptureExtractor;
class OriginalWebPage;
class PaperThemeController;
class QLabel;
class QProgressBar;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
class ShareService;

// How the source page opens: `capture` shows the capture bar and captures by itself after page
// loads; `replaceBody` lets a capture replace a body the article already has (a recapture, which
// then runs only on the user's tap).
struct OriginalWebRequest {
    bool capture = false;
    bool replaceBody = false;
};

// What the source page works with. The repository, theme, toast, extractor and share service are
// required and outlive the screen.
struct OriginalWebServices {
    ArticleRepository* repository = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    CaptureExtractor* extractor = nullptr;
    ShareService* share = nullptr;
    // Where pages load; null: the shared signed-in site profile.
    QWebEngineProfile* profile = nullptr;
    // Opens a URL with the system (true when handed over); empty: QDesktopServices.
    OriginalWebPage::SystemOpener openWithSystem;
};

// An article's source page in a browser of its own, over the shared signed-in site profile and
// without any channel to the app. With capture on, a bar at the bottom saves the page's main
// content as the article's body: by itself after each new page (at most 5 times, once per page
// URL) and on a tap. Leaving through "正文已存好 · 去阅读" closes it with true; every other way of
// leaving walks the page's history back first and closes it with false.
class OriginalWebScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { idle, working, saved };
    static constexpr int kMaxAutomaticAttempts = 5;

    OriginalWebScreen(Article article, OriginalWebRequest request, OriginalWebServices services,
                      QWidget* parent = nullptr);
    ~OriginalWebScreen() override;

    const Article& article() const { return article_; }
    const OriginalWebRequest& request() const { return request_; }
    // The article's URL when it is usable (http or https); none shows the unavailable page.
    const std::optional<QUrl>& url() const { return url_; }
    Phase phase() const { return phase_; }
    bool capturing() const { return capturing_; }
    int automaticAttempts() const { return automaticAttempts_; }
    int progress() const { return progress_; }
    const QString& pageTitle() const { return pageTitle_; }
    // The bar's title: the page title, else the URL's host, else "原文".
    QString barTitle() const;
    bool canGoBack() const { return canGoBack_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    // Null for an unusable URL.
    QWebEngineView* webView() const { return view_; }
    // Null without capture.
    CaptureActionBar* captureBar() const { return bar_; }
    QWidget* errorPanel() const { return errorPanel_; }
    QToolButton* backButton() const { return back_; }

    // Back and Escape: back in the page's history while it had some at the last page finish,
    // otherwise closed without result.
    void handleBack();
    void reload();
    // Extracts the page's body and stores it; nothing without a web view or while one runs.
    [[nodiscard]] QCoro::Task<> captureNow();
    void openExternal();
    void copyLink();
    void shareLink();

Q_SIGNALS:
    // Once: true after "正文已存好 · 去阅读", false for every other way out.
    void closeRequested(bool result);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUnavailable();
    void buildBrowser();
    QWidget* buildAppBar(bool withActions);
    QWidget* buildErrorPanel();
    void applyTheme();
    void setupController();
    void onLoadProgress(int progress);
    void onLoadFailed(int code, const QString& description, const QUrl& failing);
    [[nodiscard]] QCoro::Task<> onPageFinished(QUrl pageUrl);
    void maybeAutoCapture(const QString& pageUrl);
    void setPhase(Phase phase);
    void refreshChrome();
    void layoutBar();
    void close(bool result);

    Article article_;
    OriginalWebRequest request_;
    OriginalWebServices services_;
    std::optional<QUrl> url_;

    int progress_ = 0;
    QString pageTitle_;
    bool canGoBack_ = false;
    std::optional<QString> errorText_;
    Phase phase_ = Phase::idle;
    QSet<QString> capturedPageUrls_;
    int automaticAttempts_ = 0;
    bool capturing_ = false;
    bool closed_ = false;

    QWidget* appBar_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QProgressBar* progressLine_ = nullptr;
    QWidget* body_ = nullptr;
    OriginalWebPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWidget* errorPanel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    CaptureActionBar* bar_ = nullptr;
};

// The source page over the whole window of `context`, closed by the screen (Escape walks back
// first); it deletes itself when closed. Completes with the screen's answer, false when the
// window went away.
[[nodiscard]] QCoro::Task<bool> openOriginalWebScreen(QWidget* context, Article article,
                                                      OriginalWebRequest request,
                                                      OriginalWebServices services);
