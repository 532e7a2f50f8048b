#pragma once

#include "account/src/models/campaign_config.h"
#include "account/src/ui/campaigns/campaign_sheets.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <chrono>
#include <functional>
#include <optional>

class ProviderContainer;
class QWidget;
struct AccountStartupGateOptions;

// The campaign step of the start-up gate and what the notice bar does. Every record goes through
// the account library's SessionStorage: a campaign's done flag, its count of showings and the
// ledger of campaigns seen. Each showing and action is logged as a behaviour event whose input
// holds "campaignId", "type", "targetUsers", "surface", "userId" and "deviceId" in that order.
// `account` outlives every gate these run for.
class CampaignPrompts {
public:
    // Fills the gate's campaign step and its notice bar.
    static void install(AccountStartupGateOptions& options, ProviderContainer& account);

    // With a non-empty list: forgets the records of campaigns no longer listed, merges the ledger,
    // picks the first valid promotion and the first valid notice (a notice with another id waits
    // for a launch without a promotion; any other type only when neither exists), waits `delay`
    // on the account clock, shows the promotion sheet until it closes and answers the notice to
    // queue. Fails with OwnerGone when the gate goes.
    [[nodiscard]] static QCoro::Task<std::optional<CampaignConfig>>
    showCampaignIfNeeded(ProviderContainer& account, QWidget* gate, QList<CampaignConfig> campaigns,
                         std::chrono::milliseconds delay);
    // Counts the showing and shows the promotion sheet; its action marks the campaign done.
    [[nodiscard]] static QCoro::Task<> showCampaignSheet(ProviderContainer& account, QWidget* gate,
                                                         CampaignConfig campaign);
    // The notice bar's click: marks the campaign done, hides the bar, shows the detail sheet.
    [[nodiscard]] static QCoro::Task<> openNoticeDetail(ProviderContainer& account, QWidget* gate,
                                                        CampaignConfig campaign,
                                                        std::function<void()> hideBar);
    // The notice bar's ×: marks the campaign done and hides the bar.
    [[nodiscard]] static QCoro::Task<> dismissNotice(ProviderContainer& account, QWidget* gate,
                                                     CampaignConfig campaign, std::function<void()> hideBar);
    [[nodiscard]] static QCoro::Task<> markCampaignDismissed(ProviderContainer& account,
                                                             CampaignConfig campaign);
    // Logs without making the caller wait.
    static void logCampaignEvent(ProviderContainer& account, const QString& event,
                                 const CampaignConfig& campaign,
                                 const QString& surface = QStringLiteral("prompt"));
    // The preference key of a campaign's done flag.
    static QString campaignKey(const QString& appId, const CampaignConfig& campaign);
    static CampaignLook look(ProviderContainer& account);
};
