/*
 * Builds the two campaign sheets and turns the way each was left into callbacks and links.
 * addCampaignBody lays out what both share, with a CampaignBodyKind for the differences, and its
 * action button closes the sheet with a CampaignSheetChoice. The show functions copy the campaign
 * and the look into a body builder, wait for that choice and act on it once the sheet has closed.
 * An empty choice means the sheet closed some other way, and then no callback or link follows. The
 * detail link stands apart: it opens its page while the sheet stays.
 */
#include "account/src/ui/campaigns/campaign_sheets.h"

#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/campaigns/campaign_widgets.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCampaignButtonHeight = 48;

// Where the promotion sheet and the detail sheet differ.
struct CampaignBodyKind {
    // Begins the object names of the parts, so the two sheets' titles are "campaignTitle" and
    // "campaignDetailTitle".
    QString prefix;
    // Width divided by height: 2.0 makes the picture half as tall as it is wide.
    double heroRatio;
    qreal heroRadius;
    int titlePixels;
    // When true, an empty subtitle still gets its place in the column; otherwise it is left out.
    bool alwaysSubtitle;
    bool largeHighlights;
    // Already settled by the caller: the promotion passes the action text as it is, the detail
    // sheet replaces an empty one.
    QString actionLabel;
};

// The body both campaign sheets share, below whatever the caller put in `column` first.
void addCampaignBody(QVBoxLayout* column, QWidget* owner, VaskSheetScope& sheet,
                     const CampaignConfig& campaign, const CampaignLook& look, bool dark,
                     const CampaignBodyKind& kind)
{
    const VaskStyle style = VaskStyle::from(look.theme, dark);
    const QColor accent = look.theme.primary;
    const QColor secondary = look.theme.textSecondary(dark);
    // Without a network the picture is left out, since the widget takes it by reference. One that
    // fails to load hides itself later.
    if (!campaign.image.isEmpty() && look.network) {
        auto* hero = new CampaignHeroImage(*look.network, campaign.image, kind.heroRatio, kind.heroRadius,
                                           look.theme.subtleFill(dark), owner);
        hero->setObjectName(kind.prefix + u"Hero"_s);
        column->addWidget(hero);
    }
    if (!campaign.pillText.isEmpty()) {
        auto* pill = new VaskPill(campaign.pillText, accent, vaskFaded(accent, 0.10),
                                  vaskPixelFont(style.body(), 12, QFont::DemiBold), QSize(10, 3), owner);
        pill->setObjectName(kind.prefix + u"Pill"_s);
        // The alignment keeps the pill at its own width; without it the column would stretch it
        // across the sheet.
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    auto* title = new VaskText(campaign.title, vaskPixelFont(style.body(), kind.titlePixels, QFont::Bold),
                               style.onSurface, 0, owner);
    title->setObjectName(kind.prefix + u"Title"_s);
    column->addWidget(title);
    if (kind.alwaysSubtitle || !campaign.subtitle.isEmpty()) {
        auto* subtitle =
            new VaskText(campaign.subtitle, vaskPixelFont(style.body(), 14), secondary, 0, owner);
        subtitle->setObjectName(kind.prefix + u"Subtitle"_s);
        column->addWidget(subtitle);
    }
    for (const HighlightItem& item : campaign.highlights)
        column->addWidget(
            new CampaignHighlightRow(item, accent, style, secondary, kind.largeHighlights, owner));

    auto* action =
        new VaskButton(kind.actionLabel, VaskButton::Kind::Filled, Qt::white, accent, style.onSurface, owner);
    action->setObjectName(kind.prefix + u"Action"_s);
    action->setFont(style.label());
    action->setFixedHeight(kCampaignButtonHeight);
    // `sheet` is held by reference and must stand for as long as the button can be clicked. With
    // `owner` as context, the connection ends when the body is destroyed.
    QObject::connect(action, &QAbstractButton::clicked, owner,
                     [&sheet] { sheet.close(CampaignSheetChoice::action); });
    column->addSpacing(4);
    column->addWidget(action);

    // The detail link comes last, so this return skips nothing else. Anything added below it would
    // be missing for campaigns without a detail link.
    if (campaign.detailUrl.isEmpty())
        return;
    // A detail text "规则" becomes "规则 >", and an empty one "了解详情 >".
    const QString label = (campaign.detailText.isEmpty() ? u"了解详情"_s : campaign.detailText) + u" >"_s;
    auto* detail =
        new VaskButton(label, VaskButton::Kind::Text, accent, Qt::transparent, style.onSurface, owner);
    detail->setObjectName(kind.prefix + u"DetailLink"_s);
    detail->setFont(vaskPixelFont(style.body(), 14));
    // The link is copied because `campaign` is a reference that is only sure to last while the
    // body is being built.
    QObject::connect(detail, &QAbstractButton::clicked, owner,
                     [owner, url = campaign.detailUrl] { TovaniBrowser::open(owner, url); });
    column->addWidget(detail, 0, Qt::AlignHCenter);
}

// Giving `owner` to the constructor installs the layout on it, and a widget takes one layout, so
// call this once for each body.
QVBoxLayout* campaignColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(12);
    return column;
}

} // namespace

CampaignContent::CampaignContent(VaskSheetScope& sheet, const CampaignConfig& campaign,
                                 const CampaignLook& look, bool dark, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"campaignSheet"_s);
    QVBoxLayout* column = campaignColumn(this);
    // A campaign that must be answered gets no ×, in step with the Forced option that
    // showCampaignSheet sets for it.
    if (campaign.dismissible) {
        auto* close = new VaskCloseButton(look.theme.textSecondary(dark), this);
        close->setObjectName(u"campaignClose"_s);
        close->setAccessibleName(u"关闭"_s);
        connect(close, &QAbstractButton::clicked, this,
                [&sheet] { sheet.close(CampaignSheetChoice::close); });
        column->addWidget(close, 0, Qt::AlignRight);
    }
    // The values follow the field order of CampaignBodyKind: picture 2 : 1 with radius 14, title
    // at 22 px, subtitle kept when empty, small highlights. Change the two together.
    addCampaignBody(column, this, sheet, campaign, look, dark,
                    {u"campaign"_s, 2.0, 14, 22, true, false, campaign.actionText});
}

CampaignDetailContent::CampaignDetailContent(VaskSheetScope& sheet, const CampaignConfig& campaign,
                                             const CampaignLook& look, bool dark, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"campaignDetailSheet"_s);
    const QString label =
        campaign.actionText.isEmpty() ? campaignDefaultActionLabel(campaign.actionUrl) : campaign.actionText;
    addCampaignBody(campaignColumn(this), this, sheet, campaign, look, dark,
                    {u"campaignDetail"_s, 16.0 / 9.0, 16, 26, false, true, label});
}

QString campaignDefaultActionLabel(const QString& actionUrl)
{
    if (actionUrl.isEmpty())
        return u"查看详情"_s;
    const QUrl url(actionUrl, QUrl::StrictMode);
    // A link without a scheme, such as "shop/item", gives an empty string here and so ends at the
    // last label.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s))
        return u"查看详情"_s;
    return u"立即抢购"_s;
}

QCoro::Task<> showCampaignSheet(QWidget* context, CampaignConfig campaign, CampaignLook look,
                                std::function<void()> onAction, std::function<void()> onClose)
{
    const bool dark = VaskStyle::of(context).dark;
    // `context` may be destroyed while the sheet is up. The pointer then turns null instead of
    // dangling, and for the same reason the dark mode is read before the wait.
    const QPointer<QWidget> opener(context);
    VaskBodyBuilder body = [campaign, look, dark](VaskSheetScope& sheet) -> QWidget* {
        return new CampaignContent(sheet, campaign, look, dark);
    };
    VaskSheetOptions options;
    // CampaignContent brings its own ×, which closes with a choice and so can be told from a click
    // beside the sheet.
    options.showClose = false;
    options.closable = campaign.dismissible ? VaskClosable::Dismissible : VaskClosable::Forced;
    QCoro::Task<std::optional<CampaignSheetChoice>> showing =
        showVaskSheet<CampaignSheetChoice>(context, std::move(body), std::move(options));
    // Comparing an empty optional with a choice is false, so a close by Escape passes both
    // branches below.
    const std::optional<CampaignSheetChoice> choice = co_await std::move(showing);
    if (choice == CampaignSheetChoice::action) {
        // The callback runs before the link opens, so the caller's records are under way before
        // the browser comes up.
        if (onAction)
            onAction();
        // Only a web address reaches the system.
        if (!campaign.actionUrl.isEmpty())
            TovaniBrowser::open(opener, campaign.actionUrl);
    } else if (choice == CampaignSheetChoice::close && onClose) {
        onClose();
    }
}

QCoro::Task<> showCampaignDetailSheet(QWidget* context, CampaignConfig campaign, CampaignLook look,
                                      CampaignOpenHandler open, std::function<void()> onAction)
{
    const bool dark = VaskStyle::of(context).dark;
    VaskBodyBuilder body = [campaign, look, dark](VaskSheetScope& sheet) -> QWidget* {
        return new CampaignDetailContent(sheet, campaign, look, dark);
    };
    VaskSheetOptions options;
    options.showClose = false;
    options.closable = VaskClosable::Dismissible;
    QCoro::Task<std::optional<CampaignSheetChoice>> showing =
        showVaskSheet<CampaignSheetChoice>(context, std::move(body), std::move(options));
    const std::optional<CampaignSheetChoice> choice = co_await std::move(showing);
    if (choice != CampaignSheetChoice::action)
        co_return;
    if (onAction)
        onAction();
    // Calling an empty std::function throws, hence the test of `open`. The handler is a parameter
    // of this coroutine and lives in its frame, so its captures last until the wait below is over.
    if (!campaign.actionUrl.isEmpty() && open) {
        QCoro::Task<> opening = open(campaign.actionUrl);
        co_await std::move(opening);
    }
}
