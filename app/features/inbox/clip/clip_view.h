#pragma once

#include "app/features/inbox/clip/clip_login_panel.h"
#include "app/features/inbox/clip/clip_probe.h"
#include "app/features/inbox/clip/clip_site_config.h"

#include <QObject>
#include <QPointer>
#include <QWebEngineView>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

// How one clip ended: the article, or the failure text for the user.
struct ClipOutcome {
    std::optional<ParseResult> result;
    QString failure;
};

// One clip: a web view of the site in the window, laid out and running but out of sight (390 ×
// 844, far above the window's top, taking no input), that opens the site's home page, then the
// article, and reads it with the site's probe script until the page is ready, gone, or behind a
// login. The second login wall shows the view over the whole window with the login panel; once
// the user has signed in the article is loaded again and read on by itself.
//
// It ends exactly once, through the outcome handler: read, unavailable, the login waited for too
// long, the panel closed, or the page still loading after one automatic reload. It lives in the
// window (a child object), so it goes with the window; its timers go with it.
class ClipView final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kProbeInterval{800};
    static constexpr std::chrono::milliseconds kHomeToArticle{1200};
    static constexpr std::chrono::milliseconds kLoginTimeout{300'000};
    static constexpr std::chrono::milliseconds kStuckSnapshot{6250};
    static constexpr QSize kHiddenSize{390, 844};
    static constexpr int kHiddenOffset = 10'000;

    using OutcomeHandler = std::function<void(ClipOutcome)>;

    ClipView(QWidget& window, ClipSiteConfig site, QString url, Clock& clock, QWebEngineProfile& profile);
    ~ClipView() override;

    // Opens the home page and starts the timers; `onOutcome` hears how the clip ended, once.
    void start(OutcomeHandler onOutcome);

    const ClipSiteConfig& site() const { return site_; }
    QWebEngineView* webView() const { return view_; }
    // Null until the second login wall.
    ClipLoginPanel* loginPanel() const { return panel_; }
    bool finished() const { return finished_; }

private:
    enum class Phase { seed, note };

    void log(const QString& message) const;
    void warn(const QString& message) const;
    void load(const QString& url);
    void onLoadFinished();
    void startProbeTimer();
    void probe();
    void onProbeResult(const QVariant& result);
    void trackLogin(ClipProbeStatus status);
    void onLoginWall();
    void onClipTimeout();
    void failWithDiagnosis();
    void logStuckSnapshot();
    void showLoginPanel();
    void finish(const std::function<ClipOutcome()>& step);
    void fail(const QString& message);
    bool onSameSite() const;

    ClipSiteConfig site_;
    QString url_;
    Clock& clock_;
    OutcomeHandler onOutcome_;
    QPointer<QWidget> window_;
    QWebEnginePage* page_;
    QPointer<QWebEngineView> view_;
    QPointer<ClipLoginPanel> panel_;

    std::unique_ptr<ClockTimer> probeTimer_;
    std::unique_ptr<ClockTimer> clipTimeout_;
    std::unique_ptr<ClockTimer> homeToArticle_;
    std::unique_ptr<ClockTimer> loginTimer_;
    std::unique_ptr<ClockTimer> stuckTimer_;

    Phase phase_ = Phase::seed;
    bool finished_ = false;
    bool probing_ = false;
    bool homeReloaded_ = false;
    bool retried_ = false;
    bool panelShown_ = false;
    bool reloadedAfterLogin_ = false;
    bool loginWallLogged_ = false;
    qint64 probesSincePanel_ = 0;
    std::optional<QString> lastStatus_;
};
