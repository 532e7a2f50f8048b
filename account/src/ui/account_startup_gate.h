#pragma once

#include "account/src/models/app_server_config.h"
#include "account/src/models/campaign_config.h"
#include "account/src/services/app_update_service.h"
#include "account/src/ui/update_prompt.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class ProviderContainer;
class SessionStorage;

// The campaign prompts the start-up runs after the changelog: given the gate, the server's
// campaigns and the delay, it waits, may show a promotion, and answers the notice to queue as the bar. Filled
// by the campaign screens; without it there is no campaign and the update bar follows directly.
using StartupCampaignStep = std::function<QCoro::Task<std::optional<CampaignConfig>>(
    QWidget* gate, QList<CampaignConfig> campaigns, std::chrono::milliseconds delay)>;
// Builds the bar of a queued campaign notice over `gate`; `dismiss` takes it away.
using StartupNoticeBarFactory =
    std::function<QWidget*(QWidget* gate, const CampaignConfig& notice, std::function<void()> dismiss)>;

struct AccountStartupGateOptions {
    // The five steps, all on in the app.
    bool adoptSession = true;
    bool checkUpdate = true;
    bool showChangelog = true;
    bool showCampaigns = true;
    bool showBars = true;
    std::chrono::milliseconds campaignDelay{1800};
    // Between the bar's lower edge and the bottom of the window.
    int barOffset = 64;
    StartupCampaignStep campaignStep = {};
    StartupNoticeBarFactory noticeBar = {};
    // Where the app's changelog files are ("assets/set/…" below it).
    QString changelogAssetRoot = QStringLiteral(":/");
    // Opens a download address; the system browser by default.
    AppUpdateService::UrlOpener openUpdate = {};
};

// Wraps the app's main screen, shown at once and never hidden. After its first frame it asks the
// account server for the app configuration, adopts the session the reply carries for the signed-in
// user, and offers at most one blocking prompt (a forced update, the changelog of a new build, a
// campaign) and then at most one bar at the bottom (a campaign notice, else an optional update).
// A failing step ends the start-up work quietly; the screen stays usable.
class AccountStartupGate : public QWidget {
    Q_OBJECT

public:
    // `account` (the account library's container) outlives the gate; the gate owns `child`.
    AccountStartupGate(ProviderContainer& account, QWidget* child, AccountStartupGateOptions options = {},
                       QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The bar shown now, if any.
    UpdateBar* updateBar() const { return updateBar_; }
    QWidget* noticeBar() const { return noticeBar_; }
    // Set once the start-up work has ended, whichever way.
    bool startupEnded() const { return startupEnded_; }

    // "tovani_account_<name>_<app id>".
    static QString simpleEventKey(const QString& appId, const QString& name);

Q_SIGNALS:
    void startupWorkEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runStartupInit();
    QCoro::Task<> handleStartupPrompts(AppServerConfig config, SessionStorage& storage);
    // True when the prompts must stop (a forced update sheet was shown).
    QCoro::Task<bool> showUpdatePromptIfNeeded(SessionStorage& storage,
                                               std::optional<AppVersionConfig> version);
    QCoro::Task<> adoptSession(AccountSession fresh);
    QCoro::Task<> expandUpdateSheet();
    QCoro::Task<> ignoreUpdate(AppVersionConfig version);
    QCoro::Task<> runUpdateFlow(AppVersionConfig version);
    void showUpdateBar();
    void dismissUpdateBar();
    void showNoticeBar();
    void dismissNoticeBar();
    void placeBars();
    QString appId() const;

    ProviderContainer& account_;
    QWidget* child_;
    AccountStartupGateOptions options_;
    bool watchingFirstFrame_ = false;
    bool startupBegun_ = false;
    bool startupEnded_ = false;
    std::optional<AppVersionConfig> queuedUpdate_;
    std::optional<CampaignConfig> queuedNotice_;
    QPointer<UpdateBar> updateBar_;
    QPointer<QWidget> noticeBar_;
};
