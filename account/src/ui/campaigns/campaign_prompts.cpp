/*
 * Picks the campaign a start-up may show, shows its sheet and answers the notice bar. install()
 * gives the gate two closures: the campaign step filters the gate's list by dates, done flag and
 * view count, then shows a sheet or hands back a notice, and the bar factory ties the click and
 * the × to detached coroutines. SessionStorage holds the state they share, so the flag that
 * markCampaignDismissed writes is the one campaignIsOffered reads on a later run. The gate can go
 * during a wait, so the waits made for it are tied to it through boundTo or a QPointer.
 */
#include "account/src/ui/campaigns/campaign_prompts.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/transport/clock_sleep.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_client.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/account_startup_gate.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/campaigns/campaign_notice_bar.h"
#include "account/src/ui/vask_style.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kCampaignTag = u"CampaignPrompts"_s;

// The arguments are taken by value because the caller goes on without waiting, and its references
// may have ended when this resumes. The user id is read before the wait for the device id, so a
// sign-in or sign-out in between does not change the record.
QCoro::Task<> logCampaignEventLater(ProviderContainer& account, QString event, CampaignConfig campaign,
                                    QString surface)
{
    const std::optional<AccountSession> session = account.read(sessionProvider).session();
    const QString userId = session ? session->userid : QString();
    QCoro::Task<QString> readingDevice = account.read(sessionStorageProvider).getDeviceId();
    const QString deviceId = co_await std::move(readingDevice);
    // ordered_json keeps the keys in the order of the lines below; plain nlohmann::json would sort
    // them by name.
    nlohmann::ordered_json input;
    input["campaignId"] = campaign.id.toStdString();
    input["type"] = campaign.type.toStdString();
    input["targetUsers"] = campaign.targetUsers.toStdString();
    input["surface"] = surface.toStdString();
    input["userId"] = userId.toStdString();
    input["deviceId"] = deviceId.toStdString();
    UnifiedLog::behavior(event, {.input = std::move(input)});
}

// Within both ends (each included), not done with, shown fewer than maxViews times.
QCoro::Task<bool> campaignIsOffered(ProviderContainer& account, CampaignConfig campaign)
{
    // The id is what tells one campaign's flag and view count from another's. Campaigns without
    // one would all share the key made from "campaign_" alone.
    if (campaign.id.isEmpty())
        co_return false;
    const std::optional<QDateTime> start = campaign.startAt();
    const std::optional<QDateTime> end = campaign.endAt();
    const QDateTime now = account.read(clockProvider).now();
    // A start or end without a value rules the campaign out; it does not mean an open end.
    if (!start || !end || now < *start || now > *end)
        co_return false;
    SessionStorage& storage = account.read(sessionStorageProvider);
    QCoro::Task<bool> readingFlag =
        storage.getFlag(CampaignPrompts::campaignKey(account.read(accountConfigProvider).appId, campaign));
    const bool done = co_await std::move(readingFlag);
    if (done)
        co_return false;
    QCoro::Task<qint64> readingViews = storage.getCampaignExposures(campaign.id);
    const qint64 views = co_await std::move(readingViews);
    // With maxViews 3, a campaign seen 0, 1 or 2 times passes and one seen 3 times does not. A
    // maxViews of 0 refuses even a campaign not yet shown.
    co_return views < campaign.maxViews;
}

// Keeps the gate as a QPointer in its own frame, so that boundTo can watch it for as long as the
// sheet is up.
QCoro::Task<> campaignSheetFor(ProviderContainer& account, QPointer<QWidget> gate, CampaignConfig campaign)
{
    QCoro::Task<> showing = CampaignPrompts::showCampaignSheet(account, gate, std::move(campaign));
    co_await boundTo(gate, std::move(showing));
}

} // namespace

// Reads nothing from `account` yet: the closures do so when the gate calls them, so the bar gets
// the theme and dark mode of the moment it is built.
void CampaignPrompts::install(AccountStartupGateOptions& options, ProviderContainer& account)
{
    options.campaignStep = [&account](QWidget* gate, QList<CampaignConfig> campaigns,
                                      std::chrono::milliseconds delay) {
        return showCampaignIfNeeded(account, gate, std::move(campaigns), delay);
    };
    options.noticeBar = [&account](QWidget* gate, const CampaignConfig& notice,
                                   std::function<void()> hideBar) -> QWidget* {
        // The handlers live in the bar, a child of the gate, so they do not outlast the raw
        // pointer they hold. The coroutines they start wrap it in a QPointer before their first
        // wait.
        const auto onOpen = [&account, gate, notice, hideBar] {
            startDetached(openNoticeDetail(account, gate, notice, hideBar), kCampaignTag);
        };
        const auto onClose = [&account, gate, notice, hideBar] {
            startDetached(dismissNotice(account, gate, notice, hideBar), kCampaignTag);
        };
        return new CampaignNoticeBar(notice, account.read(accountConfigProvider).theme,
                                     VaskStyle::of(gate).dark, onOpen, onClose, gate);
    };
}

QString CampaignPrompts::campaignKey(const QString& appId, const CampaignConfig& campaign)
{
    // The id "spring" gives the event name "campaign_spring". The flag is both written and read
    // under this key, so a change to its form would bring back campaigns already done.
    return AccountStartupGate::simpleEventKey(appId, u"campaign_"_s + campaign.id);
}

CampaignLook CampaignPrompts::look(ProviderContainer& account)
{
    // The network is borrowed from the account client, so a look must not be used after `account`
    // has gone.
    return {account.read(accountConfigProvider).theme, &account.read(accountClientProvider).network()};
}

void CampaignPrompts::logCampaignEvent(ProviderContainer& account, const QString& event,
                                       const CampaignConfig& campaign, const QString& surface)
{
    startDetached(logCampaignEventLater(account, event, campaign, surface), kCampaignTag);
}

QCoro::Task<std::optional<CampaignConfig>>
CampaignPrompts::showCampaignIfNeeded(ProviderContainer& account, QWidget* gate,
                                      QList<CampaignConfig> campaigns, std::chrono::milliseconds delay)
{
    if (campaigns.isEmpty())
        co_return std::nullopt;
    const QPointer<QWidget> shown(gate);
    SessionStorage& storage = account.read(sessionStorageProvider);
    // Takes the ids from the whole list, before any check, so a campaign that is listed but
    // outside its dates still counts as listed and keeps its records.
    QSet<QString> listed;
    for (const CampaignConfig& campaign : campaigns) {
        if (!campaign.id.isEmpty())
            listed.insert(campaign.id);
    }
    QCoro::Task<> cleaning = storage.cleanExpiredCampaignDismissals(listed);
    co_await boundTo(shown, std::move(cleaning));
    QCoro::Task<> merging = storage.mergeCampaignLedger(campaigns);
    co_await boundTo(shown, std::move(merging));

    // The checks run one by one in list order, and that order decides which promotion and which
    // notice come first.
    QList<CampaignConfig> valid;
    for (const CampaignConfig& campaign : campaigns) {
        QCoro::Task<bool> checking = campaignIsOffered(account, campaign);
        const bool offered = co_await boundTo(shown, std::move(checking));
        if (offered)
            valid.append(campaign);
    }
    // Returns before the delay, so a start-up with nothing to show does not wait.
    if (valid.isEmpty())
        co_return std::nullopt;
    const auto firstOf = [&valid](const QString& type) -> std::optional<CampaignConfig> {
        for (const CampaignConfig& campaign : valid) {
            if (campaign.type == type)
                return campaign;
        }
        return std::nullopt;
    };
    // For a notice 7, a promotion 3 and a promotion 4, this finds promotion 3 and notice 7. The
    // ids differ, so the notice is dropped without being marked and can be picked on a later
    // launch.
    const std::optional<CampaignConfig> promo = firstOf(u"promo"_s);
    std::optional<CampaignConfig> notice = firstOf(u"notice"_s);
    // The notice waits for a launch without a promotion, unless it is the same campaign.
    if (promo && notice && promo->id != notice->id)
        notice.reset();

    ClockSleep waiting(account.read(clockProvider), delay);
    co_await std::move(waiting);
    // The sleep is not wrapped in boundTo, so the gate is checked by hand here and its loss
    // reported with OwnerGone.
    if (!shown)
        throw OwnerGone();

    if (promo) {
        QCoro::Task<> showing = campaignSheetFor(account, shown, *promo);
        co_await std::move(showing);
    }
    if (notice) {
        logCampaignEvent(account, u"campaign_exposure"_s, *notice, u"notice"_s);
        co_return notice;
    }
    // Here neither a promotion nor a notice was found. The list is not empty, thanks to the early
    // return above, so first() is a campaign of some other type.
    if (!promo) {
        QCoro::Task<> showing = campaignSheetFor(account, shown, valid.first());
        co_await std::move(showing);
    }
    co_return std::nullopt;
}

QCoro::Task<> CampaignPrompts::showCampaignSheet(ProviderContainer& account, QWidget* gate,
                                                 CampaignConfig campaign)
{
    logCampaignEvent(account, u"campaign_exposure"_s, campaign);
    // Adds to the count that campaignIsOffered compares with maxViews. It runs detached, so the
    // sheet opens without waiting for storage.
    startDetached(account.read(sessionStorageProvider).markCampaignExposure(campaign.id), kCampaignTag);
    const auto onAction = [&account, campaign] {
        logCampaignEvent(account, u"campaign_click"_s, campaign);
        startDetached(markCampaignDismissed(account, campaign), kCampaignTag);
    };
    // The × is only logged. The done flag stays unset, so the campaign may be offered again until
    // its dates or maxViews rule it out.
    const auto onClose = [&account, campaign] {
        logCampaignEvent(account, u"campaign_dismiss"_s, campaign);
    };
    // The :: picks the free function that builds the sheet; without it the name would find this
    // member.
    QCoro::Task<> showing = ::showCampaignSheet(gate, campaign, look(account), onAction, onClose);
    co_await std::move(showing);
}

QCoro::Task<> CampaignPrompts::openNoticeDetail(ProviderContainer& account, QWidget* gate,
                                                CampaignConfig campaign, std::function<void()> hideBar)
{
    const QPointer<QWidget> shown(gate);
    logCampaignEvent(account, u"campaign_click"_s, campaign, u"notice"_s);
    logCampaignEvent(account, u"campaign_exposure"_s, campaign, u"detail"_s);
    // The flag is stored before the bar hides. If the gate goes during the write, the wait ends
    // here, and neither hideBar nor the sheet is reached.
    QCoro::Task<> marking = markCampaignDismissed(account, campaign);
    co_await boundTo(shown, std::move(marking));
    hideBar();
    // The gate's link opener: only while the gate stands, and only a web address reaches the system.
    CampaignOpenHandler openUrl = [shown](QString url) -> QCoro::Task<> {
        // StrictMode refuses malformed text, such as a % without two hex digits after it, which
        // the default mode would repair.
        if (shown && !url.isEmpty() && QUrl(url, QUrl::StrictMode).isValid())
            TovaniBrowser::open(shown, url);
        // Makes the lambda a coroutine, as the handler type asks for a Task. It waits for nothing
        // itself.
        co_return;
    };
    const auto onAction = [&account, campaign] {
        logCampaignEvent(account, u"campaign_click"_s, campaign, u"detail"_s);
    };
    QCoro::Task<> showing = showCampaignDetailSheet(shown, campaign, look(account), openUrl, onAction);
    co_await boundTo(shown, std::move(showing));
}

// Keeps the order of openNoticeDetail: log, store the flag, then hide, so the bar stays up until
// the flag is written.
QCoro::Task<> CampaignPrompts::dismissNotice(ProviderContainer& account, QWidget* gate,
                                             CampaignConfig campaign, std::function<void()> hideBar)
{
    const QPointer<QWidget> shown(gate);
    logCampaignEvent(account, u"campaign_dismiss"_s, campaign, u"notice"_s);
    QCoro::Task<> marking = markCampaignDismissed(account, campaign);
    co_await boundTo(shown, std::move(marking));
    hideBar();
}

// The flag goes first because campaignIsOffered reads it: if the second write fails, the campaign
// still counts as done.
QCoro::Task<> CampaignPrompts::markCampaignDismissed(ProviderContainer& account, CampaignConfig campaign)
{
    SessionStorage& storage = account.read(sessionStorageProvider);
    QCoro::Task<> flagging =
        storage.setFlag(campaignKey(account.read(accountConfigProvider).appId, campaign));
    co_await std::move(flagging);
    QCoro::Task<> indexing = storage.markCampaignDismissed(campaign.id);
    co_await std::move(indexing);
}
