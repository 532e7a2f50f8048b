#pragma once

#include "account/src/config/tovani_account_theme.h"
#include "account/src/models/campaign_config.h"
#include "account/src/ui/vask_bottom_bar.h"

#include <functional>

// The bar of a campaign notice at the bottom of the window: a megaphone tile, the title, the
// subtitle (or "点击了解活动详情"), a chip with the action text (or "先看看") and a ×. A click
// anywhere but the × opens; the × closes. Either acts once.
class CampaignNoticeBar : public VaskBottomBar {
    Q_OBJECT

public:
    CampaignNoticeBar(CampaignConfig campaign, const TovaniAccountTheme& theme, bool dark,
                      std::function<void()> onOpen, std::function<void()> onClose, QWidget* parent = nullptr);

    const CampaignConfig& campaign() const { return campaign_; }
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void act(const std::function<void()>& handler);

    CampaignConfig campaign_;
    std::function<void()> onOpen_;
    std::function<void()> onClose_;
    bool acted_ = false;
};
