/*
 * Draws a bar announcing a single campaign and reports how the user answers it. The constructor
 * lays out icon, texts, action chip and close button on the card that the VaskBottomBar base
 * paints. A click on the bar and a click on the close button both end in act(), which lets just
 * the first of them through to its handler.
 */
#include "account/src/ui/campaigns/campaign_notice_bar.h"

#include "account/src/ui/campaigns/campaign_widgets.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Height of the card alone; sizeHint() adds the shadow's strip above and below.
constexpr int kNoticeBarHeight = 68;
constexpr qreal kNoticeBarRadius = 18;

} // namespace

CampaignNoticeBar::CampaignNoticeBar(CampaignConfig campaign, const TovaniAccountTheme& theme, bool dark,
                                     std::function<void()> onOpen, std::function<void()> onClose,
                                     QWidget* parent)
    : VaskBottomBar(dark, kNoticeBarRadius, parent)
    , campaign_(std::move(campaign))
    , onOpen_(std::move(onOpen))
    , onClose_(std::move(onClose))
{
    setObjectName(u"campaignNoticeBar"_s);
    setCursor(Qt::PointingHandCursor);
    // The constructor body reads campaign_, since the parameter has been moved from.
    setAccessibleName(campaign_.title);
    const VaskStyle style = VaskStyle::from(theme, dark);
    const QColor ink = dark ? QColor(0xF3, 0xF4, 0xF6) : QColor(0x1F, 0x29, 0x37);
    const QColor accent = theme.primary;

    auto* row = new QHBoxLayout(this);
    // kShadow is part of each margin, so the contents keep clear of the strip left for the shadow.
    row->setContentsMargins(kShadow + 12, kShadow, kShadow + 8, kShadow);
    row->setSpacing(12);
    auto* tile = new CampaignGlyphTile(VaskGlyph::Megaphone, accent, theme.subtleFill(dark), 40, 12, this);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Stretches above and below keep the two lines centred in height.
    texts->addStretch();
    auto* title = new VaskText(campaign_.title, vaskPixelFont(style.body(), 14, QFont::Bold), ink, 1, this);
    title->setObjectName(u"campaignNoticeTitle"_s);
    texts->addWidget(title);
    auto* subtitle = new VaskText(campaign_.subtitle.isEmpty() ? u"点击了解活动详情"_s : campaign_.subtitle,
                                  vaskPixelFont(style.body(), 12), theme.textTertiary(dark), 1, this);
    subtitle->setObjectName(u"campaignNoticeSubtitle"_s);
    texts->addWidget(subtitle);
    texts->addStretch();
    row->addLayout(texts, 1);

    // Part of the card: a click on it opens like a click anywhere else.
    auto* chip = new VaskPill(campaign_.actionText.isEmpty() ? u"先看看"_s : campaign_.actionText, Qt::white,
                              accent, vaskPixelFont(style.body(), 13, QFont::DemiBold), QSize(14, 7), this);
    chip->setObjectName(u"campaignNoticeChip"_s);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chip, 0, Qt::AlignVCenter);

    auto* close = new VaskCloseButton(theme.textTertiary(dark), this);
    close->setObjectName(u"campaignNoticeClose"_s);
    close->setAccessibleName(u"关闭"_s);
    close->setFixedSize(32, 32);
    connect(close, &QAbstractButton::clicked, this, [this] { act(onClose_); });
    row->addWidget(close, 0, Qt::AlignVCenter);
}

QSize CampaignNoticeBar::sizeHint() const
{
    return {420, kNoticeBarHeight + 2 * kShadow};
}

// Open and close share one turn: the flag is set before the handler runs, so a second click, even
// one that arrives while the handler is still busy, returns at once. A missing handler uses the
// turn up as well. No method here clears the flag.
void CampaignNoticeBar::act(const std::function<void()>& handler)
{
    if (acted_)
        return;
    acted_ = true;
    if (handler)
        handler();
}

void CampaignNoticeBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        act(onOpen_);
}

void CampaignNoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter);
}
