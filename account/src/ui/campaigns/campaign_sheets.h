#pragma once

#include "account/src/config/tovani_account_theme.h"
#include "account/src/models/campaign_config.h"
#include "account/src/ui/vask_action.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QNetworkAccessManager;

// What the campaign screens draw with: the account theme (its primary colour is their accent) and
// the network their pictures come over.
struct CampaignLook {
    TovaniAccountTheme theme;
    QNetworkAccessManager* network = nullptr;
};

// Receives a campaign's action link and completes once it has been handled.
using CampaignOpenHandler = std::function<QCoro::Task<>(QString url)>;

// How the promotion sheet was left through its own controls.
enum class CampaignSheetChoice { action, close };

// The promotion sheet's body, top to bottom: the × (only when dismissible), the picture at 2 : 1,
// the pill, the title, the subtitle, the highlights, the action button and the detail link. The
// action and the × close the sheet with their choice; the detail link opens its page and the sheet
// stays.
class CampaignContent : public QWidget {
    Q_OBJECT

public:
    CampaignContent(VaskSheetScope& sheet, const CampaignConfig& campaign, const CampaignLook& look,
                    bool dark, QWidget* parent = nullptr);
};

// The detail sheet's body: the picture at 16 : 9, the pill, the title, the subtitle, the highlights,
// the action button (closes the sheet with `action`) and the detail link.
class CampaignDetailContent : public QWidget {
    Q_OBJECT

public:
    CampaignDetailContent(VaskSheetScope& sheet, const CampaignConfig& campaign, const CampaignLook& look,
                          bool dark, QWidget* parent = nullptr);
};

// The detail sheet's label for an empty action text: "查看详情" for no link or a web link,
// "立即抢购" for a link of any other kind or one that does not parse.
QString campaignDefaultActionLabel(const QString& actionUrl);

// Opens the promotion sheet over `context`'s window and completes when it has closed. Its action
// closes it, calls `onAction` and opens `actionUrl` in the browser; its × closes it and calls
// `onClose`. A campaign that is not dismissible closes only through its action; one that is also
// closes by a click beside it or Escape, calling neither.
[[nodiscard]] QCoro::Task<> showCampaignSheet(QWidget* context, CampaignConfig campaign, CampaignLook look,
                                              std::function<void()> onAction, std::function<void()> onClose);

// Opens the detail sheet, which closes by a click beside it, Escape or its action, and completes
// when it has closed. The action calls `onAction` when given, then hands a non-empty `actionUrl` to
// `open` and waits for it.
[[nodiscard]] QCoro::Task<> showCampaignDetailSheet(QWidget* context, CampaignConfig campaign,
                                                    CampaignLook look, CampaignOpenHandler open,
                                                    std::function<void()> onAction = {});
