// The cards of the about page, top to bottom.

#include "account/src/network/http_client.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/images/remote_image.h"
#include "account/src/ui/screens/about_screen.h"
#include "account/src/ui/screens/about_sheets.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/legal_text_page.h"
#include "account/src/ui/share_app.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// QRgb values are laid out as alpha, red, green, blue. The leading FF is the alpha byte, and
// QColor(QRgb) ignores it and makes an opaque colour in either case.
constexpr QRgb kAboutWechatGreen = 0xFF07C160;
constexpr QRgb kAboutXiaohongshuRed = 0xFFFF2442;

// The app icon from the bundled asset, or a tile with a shield where the asset is missing.
class AboutAppIcon : public QWidget {
public:
    // The asset path is taken from the root of the Qt resource system, so "icons/app.png" is
    // looked up as ":/icons/app.png". A path that can't be loaded raises no error: it leaves
    // image_ null, and that is what selects the shield in paintEvent.
    AboutAppIcon(const QString& asset, QWidget* parent = nullptr)
        : QWidget(parent)
        , image_(u":/"_s + asset)
    {
        setFixedSize(96, 96);
        setObjectName(u"aboutAppIcon"_s);
    }

    // Uses the same null test as paintEvent, so the answer matches what is drawn.
    bool drawsDefault() const { return image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 24, 24);
        // The clip rounds the corners of the bitmap, which drawPixmap would otherwise paint as a
        // full square. It is set before the scale below, so its radius of 24 is in widget pixels.
        painter.setClipPath(tile);
        if (!image_.isNull()) {
            painter.drawPixmap(rect(), image_);
            return;
        }
        const QColor primary = vaskAccountTheme().primary;
        painter.fillPath(tile, vaskFaded(primary, 0.12));
        // The glyph is drawn in a 40 by 40 space: 96 / 2.4 = 40. Its box from 10 to 30 lands on
        // pixels 24 to 72, a 48 pixel shield in the middle of the tile. Scaling also thickens the
        // strokes, which a larger box alone need not do.
        painter.scale(2.4, 2.4);
        drawVaskGlyph(painter, VaskGlyph::Shield, QRectF(10, 10, 20, 20), primary);
    }

private:
    QPixmap image_;
};

// A round button with one glyph, for a link.
class AboutRoundLink : public HoverButton {
public:
    // The button paints a glyph and has no text, so the tip also serves as the accessible name for
    // screen readers.
    AboutRoundLink(AboutGlyph glyph, const QString& tip, QWidget* parent = nullptr)
        : HoverButton(parent)
        , glyph_(glyph)
    {
        setFixedSize(34, 34);
        setToolTip(tip);
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        const TovaniAccountTheme theme = vaskAccountTheme();
        painter.setPen(Qt::NoPen);
        painter.setBrush(isHovered() ? vaskFaded(theme.primary, 0.2) : theme.subtleFill(style.dark));
        painter.drawEllipse(QRectF(rect()));
        // A 20 pixel glyph in a 34 pixel circle leaves (34 - 20) / 2 = 7 on each side. Change the
        // offset together with the fixed size.
        drawAboutGlyph(painter, glyph_, QRectF(7, 7, 20, 20), theme.primary);
    }

private:
    AboutGlyph glyph_;
};

// The pill that unfolds the other-apps card: "展开" or "收起" with a chevron that turns half a
// turn in 250 ms.
class AboutExpandPill : public HoverButton {
public:
    // The animation is a child of the pill and is deleted with it. It only supplies angles: each
    // new value is stored in angle_ and a repaint is requested, and paintEvent does the turning.
    explicit AboutExpandPill(QWidget* parent = nullptr)
        : HoverButton(parent)
        , turn_(new QVariantAnimation(this))
    {
        setObjectName(u"aboutAppsExpand"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(68, 28);
        setText(u"展开"_s);
        turn_->setDuration(250);
        connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle_ = value.toDouble();
            update();
        });
    }

    // The label changes at once while the chevron turns. The turn starts from the current angle_,
    // not from 0 or 180, so a click in mid-turn reverses without a jump: collapsing at 90 degrees
    // runs from 90 to 0, still over the full 250 ms.
    void setExpanded(bool expanded)
    {
        setText(expanded ? u"收起"_s : u"展开"_s);
        turn_->stop();
        turn_->setStartValue(angle_);
        turn_->setEndValue(expanded ? 180.0 : 0.0);
        turn_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        const TovaniAccountTheme theme = vaskAccountTheme();
        painter.setPen(Qt::NoPen);
        painter.setBrush(isHovered() ? vaskFaded(theme.primary, 0.2) : theme.subtleFill(style.dark));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(theme.primary);
        painter.setFont(aboutFont(12, QFont::DemiBold));
        painter.drawText(QRect(10, 0, 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // Moves the origin to the chevron's centre, here (50, 14), before rotating, and the glyph
        // box is centred on that origin, so the chevron turns in place. Rotating first would swing
        // it around the widget's top left corner. Text must be drawn before this point, or it
        // would turn too.
        painter.translate(width() - 18, height() / 2.0);
        painter.rotate(angle_);
        drawAboutGlyph(painter, AboutGlyph::ChevronDown, QRectF(-10, -10, 20, 20), theme.primary);
    }

private:
    QVariantAnimation* turn_;
    double angle_ = 0;
};

} // namespace

// Builds the centred head of the page: icon, product name, slogan, version and tagline pill. The
// card is made without a parent, so the caller has to put it in a layout or otherwise own it.
QWidget* AboutScreen::buildAppInfoCard()
{
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    auto* card = new AboutCard;
    card->setObjectName(u"aboutAppInfoCard"_s);
    QVBoxLayout* body = card->body();
    body->setSpacing(8);
    body->addWidget(new AboutAppIcon(config.iconAsset), 0, Qt::AlignHCenter);
    auto* name = new VaskText(config.productName, vaskPixelFont(QFont(u"monospace"_s), 26, QFont::Black),
                              vaskAccountTheme().primary, 1);
    // The fixed width policy together with AlignHCenter keeps the label at its hinted width in the
    // middle of the card instead of stretching it across.
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    body->addWidget(name, 0, Qt::AlignHCenter);
    auto* slogan = new AboutText(config.slogan, 14, AboutInk::Strong);
    slogan->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    body->addWidget(slogan, 0, Qt::AlignHCenter);
    // With no version text the label is left out altogether, so no empty row and no extra 8 pixel
    // spacing appear. The test runs once, while the card is built.
    if (!versionText_.isEmpty()) {
        auto* version = new AboutText(versionText_, 12, AboutInk::Secondary, 1);
        version->setObjectName(u"aboutVersion"_s);
        version->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        body->addWidget(version, 0, Qt::AlignHCenter);
    }
    auto* pill = new QWidget;
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 4, 12, 4);
    pillRow->addWidget(new AboutGlyphView(AboutGlyph::Lock, AboutInk::Primary));
    auto* tagline = new AboutText(config.tagline, 12, AboutInk::Primary, 1, QFont::DemiBold);
    tagline->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pillRow->addWidget(tagline);
    pill->setObjectName(u"aboutTagline"_s);
    // The id selector limits the rule to the pill; a bare declaration would also reach the glyph
    // and the tagline inside it. It has to match the object name set above. HexArgb keeps the
    // alpha in the colour string, which the default name() format drops.
    pill->setStyleSheet(u"#aboutTagline { background: %1; border-radius: 14px; }"_s.arg(
        vaskFaded(vaskAccountTheme().primary, 0.12).name(QColor::HexArgb)));
    pill->setAttribute(Qt::WA_StyledBackground);
    body->addWidget(pill, 0, Qt::AlignHCenter);
    return card;
}

// Lays out the maker's avatar, three lines of text and a home page link in one row, with the
// biography below across the full card width.
QWidget* AboutScreen::buildDevCard()
{
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    const TovaniAccountMakerProfile& maker = config.makerProfile;
    auto* card = new AboutCard(config.branding.madeByLine);
    card->setObjectName(u"aboutDevCard"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Copied into the painter callback below, so it stays valid after this function has returned.
    // An empty name gives an empty initial, and the tile is then a plain gradient.
    const QString initial = maker.name.left(1);
    auto* avatar = new RemoteImage(account_.read(accountClientProvider).network(), maker.avatarUrl,
                                   QSize(56, 56), 16, [initial](QPainter& painter, const QRectF& box, bool) {
                                       // The theme is read each time the callback runs, not when
                                       // the card is built, so a repaint picks up the current
                                       // primary colour.
                                       const QColor primary = vaskAccountTheme().primary;
                                       QLinearGradient gradient(box.topLeft(), box.bottomRight());
                                       gradient.setColorAt(0, primary);
                                       gradient.setColorAt(1, primary.lighter(135));
                                       painter.setPen(Qt::NoPen);
                                       painter.setBrush(gradient);
                                       painter.drawRoundedRect(box, 16, 16);
                                       painter.setPen(Qt::white);
                                       painter.setFont(aboutFont(24, QFont::Bold));
                                       painter.drawText(box, Qt::AlignCenter, initial);
                                   });
    avatar->setObjectName(u"aboutDevAvatar"_s);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new AboutText(maker.name, 16, AboutInk::Strong, 1, QFont::Bold));
    texts->addWidget(new AboutText(config.branding.personaTitle, 13, AboutInk::Secondary, 1));
    texts->addWidget(new AboutText(config.branding.companyName, 12, AboutInk::Tertiary, 1));
    // The stretch of 1 gives the texts all the width that is left, which holds the link at the
    // right edge.
    row->addLayout(texts, 1);
    auto* home = new AboutRoundLink(AboutGlyph::OpenInNew, u"主页"_s);
    home->setObjectName(u"aboutDevHome"_s);
    // The address is copied when the card is built. The handlers of the contact card differ: they
    // read the configuration again at the click.
    connect(home, &QAbstractButton::clicked, this, [this, url = maker.homePageUrl] { launchUrl(url); });
    row->addWidget(home, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    card->body()->addWidget(new AboutText(maker.biography, 13, AboutInk::Secondary));
    return card;
}

// Fills a two by two grid of contact cells. The click handlers capture only the screen, not the
// local config reference, and read the providers again when they run.
QWidget* AboutScreen::buildContactCard()
{
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    auto* card = new AboutCard(u"关注我"_s);
    card->setObjectName(u"aboutContactCard"_s);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    auto* official = new AboutContactCell(u"微"_s, QColor(kAboutWechatGreen), u"公众号"_s,
                                          config.makerProfile.officialAccountName);
    connect(official, &QAbstractButton::clicked, this, [this] {
        start(showOfficialAccountSheet(this, account_.read(accountConfigProvider),
                                       account_.read(accountClientProvider).network()));
    });
    auto* xiaohongshu = new AboutContactCell(u"红"_s, QColor(kAboutXiaohongshuRed), u"小红书"_s,
                                             config.makerProfile.xiaohongshuName);
    connect(xiaohongshu, &QAbstractButton::clicked, this, [this] {
        // This cell opens nothing: it puts the bare account name on the clipboard, and the message
        // bar is the only visible sign that the click worked.
        QGuiApplication::clipboard()->setText(
            account_.read(accountConfigProvider).makerProfile.xiaohongshuName);
        VaskMessageBar::show(this, u"小红书账号已复制"_s);
    });
    // The subtitle is the fixed prefix plus the resolved remark, so a remark of "abc" shows as "备注
    // abc".
    auto* group = new AboutContactCell(u"群"_s, QColor(kAboutWechatGreen), u"微信交流群"_s,
                                       u"备注 "_s + config.resolvedWechatGroupRemark());
    connect(group, &QAbstractButton::clicked, this,
            [this] { start(showWechatSheet(this, account_.read(accountConfigProvider))); });
    auto* feedback = new AboutContactCell(u"邮"_s, config.theme.primary, u"意见反馈"_s, u"问题与建议"_s);
    connect(feedback, &QAbstractButton::clicked, this, &AboutScreen::openFeedbackScreen);
    grid->addWidget(official, 0, 0);
    grid->addWidget(xiaohongshu, 0, 1);
    grid->addWidget(group, 1, 0);
    grid->addWidget(feedback, 1, 1);
    card->body()->addLayout(grid);
    return card;
}

// Sets up the card, its pill and the subscription, and leaves the contents to fillMoreApps. Both
// appsCard_ and expandPill_ must be set before that content is filled or toggled, because
// fillMoreApps and setAppsExpanded use them without a null check.
QWidget* AboutScreen::buildMoreAppsCard()
{
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    appsCard_ = new AboutCard(config.makerProfile.worksTitle);
    appsCard_->setObjectName(u"aboutMoreAppsCard"_s);
    auto* pill = new AboutExpandPill;
    // The flag is read at the time of the click, so each click asks for the opposite of the
    // current state.
    connect(pill, &QAbstractButton::clicked, this, [this] { setAppsExpanded(!appsExpanded_); });
    expandPill_ = pill;
    appsCard_->addHeaderControl(pill);
    // Watching the configuration starts its load when nothing has yet.
    AppConfigNotifier& configs = account_.read(appConfigProvider);
    // Later changes of the configuration rebuild the list through this signal, and the direct call
    // below shows whatever is already there. With the screen as receiver, the connection ends when
    // the screen is destroyed.
    connect(&configs, &Notifier::changed, this, &AboutScreen::fillMoreApps);
    fillMoreApps();
    return appsCard_;
}

// Asking for the current state does nothing, so the animation isn't restarted and the list isn't
// rebuilt. The flag has to change before fillMoreApps, which picks the layout from it.
void AboutScreen::setAppsExpanded(bool expanded)
{
    if (expanded == appsExpanded_)
        return;
    appsExpanded_ = expanded;
    // The cast holds because buildMoreAppsCard stores nothing but an AboutExpandPill here. That
    // class is local to this source file.
    static_cast<AboutExpandPill*>(expandPill_)->setExpanded(expanded);
    fillMoreApps();
}

// Rebuilds the whole body from the current state, both on a configuration change and on a toggle.
// Deleting the old body removes it from the card's layout together with its entries and their
// connections. The pill sits in the card header, outside the body, so it survives the rebuild that
// its own click sets off.
void AboutScreen::fillMoreApps()
{
    delete appsBody_;
    appsBody_ = new QWidget;
    appsBody_->setObjectName(u"aboutAppsBody"_s);
    const AppConfigState& state = account_.read(appConfigProvider).state();
    QList<AppRecommend> apps;
    // Two checks are needed: the pointer is null when the state holds no value, and the optional
    // can be empty even when there is one. In both cases the list stays empty and the placeholder
    // text below is shown.
    if (const std::optional<AppServerConfig>* config = state.value(); config && *config)
        apps = (*config)->otherApps;

    auto* column = new QVBoxLayout(appsBody_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (apps.isEmpty()) {
        auto* empty = new AboutText(u"更多作品在路上"_s, 13, AboutInk::Secondary, 1);
        empty->setObjectName(u"aboutAppsEmpty"_s);
        empty->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        column->addSpacing(12);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    } else if (!appsExpanded_) {
        auto* strip = new QScrollArea;
        strip->setFixedHeight(144);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the chip row grow to the width of the viewport when there are few apps. When the
        // chips need more room than that, the row keeps its minimum width and scrolls sideways.
        strip->setWidgetResizable(true);
        strip->viewport()->setAutoFillBackground(false);
        auto* chips = new QWidget;
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        for (const AppRecommend& app : apps) {
            auto* chip = new AboutAppEntry(account_.read(accountClientProvider).network(), app, true);
            // The link is copied into the handler because the list of apps is local and gone by
            // the time of a click.
            connect(chip, &QAbstractButton::clicked, this, [this, link = app.link] { launchUrl(link); });
            row->addWidget(chip);
        }
        // Takes up the spare width, so a few chips stay together at the left instead of spreading
        // over the strip.
        row->addStretch(1);
        // The row's layout has to be in place before setWidget, and the background has to be
        // turned off after it, because setWidget turns it on.
        strip->setWidget(chips);
        // The scroll area fills its widget by default; the strip shows the card beneath.
        chips->setAutoFillBackground(false);
        column->addWidget(strip);
    } else {
        // Dividers go between entries only: three apps get two.
        for (qsizetype i = 0; i < apps.size(); ++i) {
            if (i > 0)
                column->addWidget(new AboutDivider(62));
            auto* entry = new AboutAppEntry(account_.read(accountClientProvider).network(), apps[i], false);
            connect(entry, &QAbstractButton::clicked, this, [this, link = apps[i].link] { launchUrl(link); });
            column->addWidget(entry);
        }
    }
    // Until this call the new body has no parent. Adding it to the card hands over ownership and
    // makes it visible with the card.
    appsCard_->body()->addWidget(appsBody_);
}

// Shows one bulleted row for each feature line, in the configured order. Without feature lines
// only the header and its link remain.
QWidget* AboutScreen::buildPhilosophyCard()
{
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    auto* card = new AboutCard(u"核心理念"_s);
    card->setObjectName(u"aboutPhilosophyCard"_s);
    auto* site = new AboutRoundLink(AboutGlyph::OpenInNew, u"官网"_s);
    site->setObjectName(u"aboutDocsLink"_s);
    connect(site, &QAbstractButton::clicked, this,
            [this] { launchUrl(account_.read(accountConfigProvider).docsUrl()); });
    card->addHeaderControl(site);
    for (const QString& line : config.featureLines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // The bullet is a label of its own, fixed in width and held at the top, so text that takes
        // several rows stays clear of it.
        auto* bullet = new AboutText(u"• "_s, 14, AboutInk::Primary, 1, QFont::Bold);
        bullet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(bullet, 0, Qt::AlignTop);
        row->addWidget(new AboutText(line, 14, AboutInk::Strong), 1);
        card->body()->addLayout(row);
    }
    return card;
}

// Builds its rows from a table, so adding an entry there is enough to get the row, its divider and
// its click handler.
QWidget* AboutScreen::buildOtherCard()
{
    auto* card = new AboutCard(u"版本与账号"_s);
    card->setObjectName(u"aboutOtherCard"_s);
    card->body()->setSpacing(0);
    struct AboutRowEntry {
        AboutGlyph glyph;
        QString title;
        QString subtitle;
        std::function<void()> tap;
        bool accent = false;
    };
    // Reads the configuration anew at every tap. The row handlers hold their own copy of this
    // lambda, so they stay valid after this function returns; capturing it by reference would
    // leave them dangling.
    const auto config = [this]() -> const TovaniAccountConfig& {
        return account_.read(accountConfigProvider);
    };
    // The order here is the order on screen and in rows_. Only the account deletion entry sets
    // accent; the others keep the default of false.
    const QList<AboutRowEntry> rows{
        {AboutGlyph::Share, u"推荐给朋友"_s, u"觉得好用？分享给需要的人"_s,
         [this, config] {
             start(presentShareAppSheet(config(), account_.read(shareServiceProvider)));
         }},
        {AboutGlyph::Update, u"检查更新"_s, u"检查是否有新版本"_s,
         [this] {
             start(checkUpdate());
         }},
        {AboutGlyph::Book, u"在线文档"_s, u"查看使用教程与帮助"_s,
         [this, config] {
             launchUrl(config().docsUrl());
         }},
        {AboutGlyph::History, u"更新日志"_s, u"查看版本更新记录"_s,
         [this] {
             start(showChangelog());
         }},
        {AboutGlyph::Document, u"用户协议"_s, u"查看详细协议内容"_s,
         [this, config] {
             openLegalText(this, config(), LegalText::agreement);
         }},
        {AboutGlyph::Shield, u"隐私政策"_s, u"了解我们如何保护您的隐私"_s,
         [this, config] {
             openLegalText(this, config(), LegalText::privacy);
         }},
        {AboutGlyph::PersonRemove, u"注销账号"_s, u"永久删除账号及所有数据"_s,
         [this] { start(deleteAccount()); }, true},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Seven entries get six dividers, with none above the first.
        if (i > 0)
            card->body()->addWidget(new AboutDivider(42));
        auto* row = new AboutRow(rows[i].glyph, rows[i].title, rows[i].subtitle, rows[i].accent);
        // connect stores a copy of the handler, so the local table may go away when this function
        // ends.
        connect(row, &QAbstractButton::clicked, this, rows[i].tap);
        rows_.append(row);
        card->body()->addWidget(row);
    }
    return card;
}
