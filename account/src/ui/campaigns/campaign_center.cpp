/*
 * Lists the campaigns held in the session storage's ledger and provides a title-bar icon that
 * leads to them. The icon reads the ledger, opens the page on a click, waits for it to close and
 * reads again. The page loads a copy into entries_, sorts it, and draws everything from that copy
 * in rebuild(), which also runs when the brightness changes. Actions on the page write to the
 * storage first, then reload or patch that copy.
 */
#include "account/src/ui/campaigns/campaign_center.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/models/app_config_readers.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/campaigns/campaign_prompts.h"
#include "account/src/ui/campaigns/campaign_widgets.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/account_page_bar.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/clock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kCenterTag = u"CampaignCenter"_s;

QString entryText(const Json& entry, const char* key)
{
    return jsonString(jsonField(entry, key));
}

// Only a literal true counts as read; a missing field or one of another type leaves the entry
// unread.
bool entryIsRead(const Json& entry)
{
    const Json* read = jsonField(entry, "read");
    return read && read->is_boolean() && read->get<bool>();
}

// A running card opens on a click; an ended one is drawn faded and takes no clicks.
class CampaignCenterCard : public QWidget {
public:
    CampaignCenterCard(bool active, bool unread, QColor surface, QColor accent, QColor faint,
                       std::function<void()> onOpen, QWidget* parent)
        : QWidget(parent)
        , active_(active)
        , unread_(unread)
        , surface_(std::move(surface))
        , accent_(std::move(accent))
        , faint_(std::move(faint))
        , onOpen_(std::move(onOpen))
    {
        if (active_) {
            setCursor(Qt::PointingHandCursor);
        } else {
            // The effect applies to the widget with its children, so title, tile and pill fade
            // along with the card.
            auto* faded = new QGraphicsOpacityEffect(this);
            faded->setOpacity(0.55);
            setGraphicsEffect(faded);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release, so a press that is dragged off the card before letting go does nothing.
        if (active_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onOpen_)
            onOpen_();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal border = unread_ ? 1.4 : 1.0;
        // A pen straddles its path, so the box is inset by half the border: 0.7 on each side for
        // an unread card, which keeps the whole stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, 14, 14);
        painter.fillPath(shape, surface_);
        painter.setPen(QPen(unread_ ? vaskFaded(accent_, 0.55) : faint_, border));
        painter.drawPath(shape);
    }

private:
    bool active_;
    bool unread_;
    QColor surface_;
    QColor accent_;
    QColor faint_;
    std::function<void()> onOpen_;
};

// Rebuilds what the detail sheet is given from a stored entry; fields not set here keep the
// defaults of CampaignConfig.
CampaignConfig campaignOfEntry(const Json& entry)
{
    CampaignConfig campaign;
    campaign.id = entryText(entry, "id");
    campaign.type = entryText(entry, "type");
    campaign.title = entryText(entry, "title");
    campaign.subtitle = entryText(entry, "subtitle");
    campaign.actionText = entryText(entry, "actionText");
    campaign.actionUrl = entryText(entry, "actionUrl");
    campaign.pillText = entryText(entry, "pillText");
    campaign.endTime = entryText(entry, "endTime");
    return campaign;
}

} // namespace

bool campaignEntryIsActive(const Json& entry, const QDateTime& now)
{
    const std::optional<QDateTime> end = configTime(entryText(entry, "endTime"));
    return end && now <= *end;
}

QString campaignEntryEndText(const Json& entry, const QDateTime& now)
{
    const std::optional<QDateTime> end = configTime(entryText(entry, "endTime"));
    if (!end)
        return {};
    // Whole hours, rounded down, then shown plus one: 90 minutes left is 5400 / 3600 = 1 and reads
    // 2 hours, and 47 h 59 min reads 48. From exactly 48 hours on the date is shown instead.
    const qint64 hours = now.secsTo(*end) / 3600;
    if (hours >= 0 && hours < 48)
        return u"剩 "_s + QString::number(hours + 1) + u" 小时"_s;
    // The day is the viewer's: an end at 20:00 UTC on the 30th reads as the next day in UTC+8.
    const QDate day = end->toLocalTime().date();
    return QString::number(day.month()) + u" 月 "_s + QString::number(day.day()) + u" 日截止"_s;
}

CampaignCenterScreen::CampaignCenterScreen(ProviderContainer& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(u"campaignCenterScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AccountPageBar(u"活动中心"_s, this, this);
    const TovaniAccountTheme theme = account_.read(accountConfigProvider).theme;
    markAll_ = new VaskButton(u"全部已读"_s, VaskButton::Kind::Text, theme.primary, Qt::transparent,
                              theme.primary, bar_);
    markAll_->setObjectName(u"campaignCenterMarkAll"_s);
    markAll_->hide();
    connect(markAll_, &QAbstractButton::clicked, this, [this] { startDetached(markAllRead(), kCenterTag); });
    bar_->addAction(markAll_);
    column->addWidget(bar_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"campaignCenterList"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);
    // loading_ is still true here, so this first drawing is the spinner that stays until load()
    // has the ledger.
    rebuild();

    startDetached(load(true), kCenterTag);
}

int CampaignCenterScreen::unreadActiveCount() const
{
    const QDateTime now = account_.read(clockProvider).now();
    return static_cast<int>(std::count_if(entries_.cbegin(), entries_.cend(), [&now](const Json& entry) {
        return campaignEntryIsActive(entry, now) && !entryIsRead(entry);
    }));
}

QCoro::Task<> CampaignCenterScreen::load(bool markStoredRead)
{
    SessionStorage& storage = account_.read(sessionStorageProvider);
    QCoro::Task<std::vector<Json>> reading = storage.getCampaignLedger();
    std::vector<Json> ledger = co_await boundTo(this, std::move(reading));
    // The list keeps what was unread when the page opened; the stored ledger is marked read at
    // once, so the icon has no dot on the way back.
    if (markStoredRead)
        startDetached(storage.markCampaignLedgerRead(), kCenterTag);
    const QDateTime now = account_.read(clockProvider).now();
    // Running entries go before ended ones, and within a group the larger firstSeenAt comes first;
    // equal ones keep the ledger's order. Running 5, ended 9 and running 8 become 8, 5, 9.
    // rebuild() depends on this grouping to place its two headers.
    std::stable_sort(ledger.begin(), ledger.end(), [&now](const Json& a, const Json& b) {
        const bool aActive = campaignEntryIsActive(a, now);
        const bool bActive = campaignEntryIsActive(b, now);
        if (aActive != bActive)
            return aActive;
        return jsonInt(jsonField(a, "firstSeenAt")) > jsonInt(jsonField(b, "firstSeenAt"));
    });
    entries_ = std::move(ledger);
    // Cleared before rebuild(), which would otherwise draw the spinner again and keep the button
    // hidden.
    loading_ = false;
    rebuild();
}

// Marks everything in the storage, then loads again without markStoredRead, so the fresh copy
// carries the new flags. The marking has to finish first, or the reload could bring back the old
// ones.
QCoro::Task<> CampaignCenterScreen::markAllRead()
{
    QCoro::Task<> marking = account_.read(sessionStorageProvider).markAllCampaignsRead();
    co_await boundTo(this, std::move(marking));
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

// Takes the entry by value: the coroutine needs its own copy across the waits, while a rebuild may
// delete the card whose handler passed it in. Both marks are stored before the sheet appears, and
// the list is touched up after the sheet's task ends.
QCoro::Task<> CampaignCenterScreen::openRow(Json entry)
{
    const CampaignConfig campaign = campaignOfEntry(entry);
    SessionStorage& storage = account_.read(sessionStorageProvider);
    QCoro::Task<> reading = storage.markCampaignRead(campaign.id);
    co_await boundTo(this, std::move(reading));
    QCoro::Task<> opening = storage.markCampaignInteracted(campaign.id);
    co_await boundTo(this, std::move(opening));
    // No events from here: the centre only looks back.
    CampaignOpenHandler openLink = [](QString url) -> QCoro::Task<> {
        // The link comes from the ledger, so it goes through TovaniBrowser's check; the context
        // may be null because open() ignores it.
        TovaniBrowser::open(nullptr, url);
        co_return;
    };
    QCoro::Task<> showing =
        showCampaignDetailSheet(this, campaign, CampaignPrompts::look(account_), openLink);
    co_await boundTo(this, std::move(showing));
    // Only this entry's copy is changed. A reload would fetch the storage's flags, which
    // load(true) marks read on opening, and the other cards would lose their unread look.
    for (Json& shown : entries_) {
        if (entryText(shown, "id") == campaign.id)
            shown["read"] = true;
    }
    rebuild();
}

void CampaignCenterScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette changes that leave the brightness as it was are ignored, so the list is not rebuilt
    // for nothing.
    if (event->type() == QEvent::PaletteChange && VaskStyle::of(this).dark != builtDark_)
        rebuild();
}

void CampaignCenterScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // openCenter() makes the page without a parent, so the brightness read in the constructor need
    // not be that of the window it ends up in.
    if (VaskStyle::of(this).dark != builtDark_)
        rebuild();
}

// Draws the whole page anew from entries_, loading_ and the theme: spinner, empty note, or
// sections of cards. Nothing in the list is updated in place, so code that changes those inputs
// has to call this for the change to be seen.
void CampaignCenterScreen::rebuild()
{
    const bool dark = VaskStyle::of(this).dark;
    builtDark_ = dark;
    const TovaniAccountTheme theme = account_.read(accountConfigProvider).theme;
    const QColor secondary = theme.textSecondary(dark);
    markAll_->setVisible(!loading_ && unreadActiveCount() > 0);

    auto* content = new QWidget;
    content->setObjectName(u"campaignCenterContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    const auto centred = [&](QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(widget);
        row->addStretch();
        column->addLayout(row);
    };
    if (loading_) {
        column->addStretch();
        centred(new AboutSpinner(28, theme.primary, content));
        column->addStretch();
    } else if (entries_.empty()) {
        column->addStretch();
        centred(new CampaignGlyphTile(VaskGlyph::Gift, secondary, Qt::transparent, 96, 0, content));
        auto* empty = new VaskText(u"暂无活动记录"_s, vaskPixelFont(VaskStyle::of(this).body(), 14),
                                   secondary, 1, content);
        empty->setObjectName(u"campaignCenterEmpty"_s);
        centred(empty);
        column->addStretch();
    } else {
        const QDateTime now = account_.read(clockProvider).now();
        const auto active =
            static_cast<int>(std::count_if(entries_.cbegin(), entries_.cend(),
                                           [&now](const Json& e) { return campaignEntryIsActive(e, now); }));
        if (active > 0)
            column->addWidget(sectionHeader(u"进行中 "_s + QString::number(active), content));
        // Indexes below active stand for the running entries, which load() sorted to the front.
        // With 2 of 5 running the ended header comes before index 2; with none running it comes
        // before index 0, and with all running i never reaches active and no header is added.
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
            if (i == active)
                column->addWidget(sectionHeader(u"已结束"_s, content));
            column->addWidget(card(entries_[i], i < active, content));
        }
        column->addStretch();
    }
    // setWidget() deletes the previous content, so the cards and handlers of the last drawing are
    // gone after this; keep no pointers to them.
    scroll_->setWidget(content);
    // Also sent for a redraw on a theme change, so a listener that waits for data should check
    // isLoading().
    Q_EMIT loaded();
}

QWidget* CampaignCenterScreen::sectionHeader(const QString& text, QWidget* parent)
{
    const bool dark = VaskStyle::of(this).dark;
    auto* header = new VaskText(text, vaskPixelFont(VaskStyle::of(this).body(), 13, QFont::Bold),
                                account_.read(accountConfigProvider).theme.textSecondary(dark), 1, parent);
    header->setObjectName(u"campaignCenterSection"_s);
    return header;
}

QWidget* CampaignCenterScreen::card(const Json& entry, bool active, QWidget* parent)
{
    const VaskStyle style = VaskStyle::of(this);
    const bool dark = style.dark;
    const TovaniAccountTheme theme = account_.read(accountConfigProvider).theme;
    const QColor accent = theme.primary;
    const QColor secondary = theme.textSecondary(dark);
    // An ended entry never gets the unread look, even when the ledger still has it unread; this
    // matches unreadActiveCount().
    const bool unread = active && !entryIsRead(entry);
    const QColor surface = dark ? QColor(0x1F, 0x20, 0x24) : QColor(Qt::white);
    auto* card = new CampaignCenterCard(
        active, unread, surface, accent, vaskFaded(secondary, 0.15),
        [this, entry] { startDetached(openRow(entry), kCenterTag); }, parent);
    card->setObjectName(unread ? u"campaignCardUnread"_s : u"campaignCard"_s);
    card->setAccessibleName(entryText(entry, "title"));

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    auto* tile =
        new CampaignGlyphTile(VaskGlyph::Gift, active ? accent : secondary,
                              active ? vaskFaded(accent, 0.10) : theme.subtleFill(dark), 44, 12, card);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (unread) {
        auto* dot = new VaskPill(QString(), accent, accent, style.body(), QSize(4, 0), card);
        dot->setObjectName(u"campaignCardDot"_s);
        dot->setFixedSize(8, 8);
        first->addWidget(dot, 0, Qt::AlignVCenter);
    }
    auto* title = new VaskText(entryText(entry, "title"),
                               vaskPixelFont(style.body(), 15, unread ? QFont::ExtraBold : QFont::Bold),
                               style.onSurface, 1, card);
    title->setObjectName(u"campaignCardTitle"_s);
    // As wide as its text, so the pill follows it; cut when the row is short.
    QSizePolicy titlePolicy = title->sizePolicy();
    titlePolicy.setHorizontalPolicy(QSizePolicy::Preferred);
    title->setSizePolicy(titlePolicy);
    first->addWidget(title);
    const QString pillText = entryText(entry, "pillText");
    if (!pillText.isEmpty()) {
        first->addWidget(new VaskPill(pillText, active ? accent : secondary,
                                      vaskFaded(accent, active ? 0.12 : 0.06),
                                      vaskPixelFont(style.body(), 11, QFont::DemiBold), QSize(8, 2), card),
                         0, Qt::AlignVCenter);
    }
    first->addStretch(1);
    texts->addLayout(first);
    const QString subtitle = entryText(entry, "subtitle");
    if (!subtitle.isEmpty())
        texts->addWidget(new VaskText(subtitle, vaskPixelFont(style.body(), 13), secondary, 2, card));
    const QDateTime now = account_.read(clockProvider).now();
    // The end text is asked for only when the entry runs, which means its end has parsed.
    auto* state =
        new VaskText(active ? u"进行中 · "_s + campaignEntryEndText(entry, now) : u"已结束"_s,
                     vaskPixelFont(style.body(), 12, QFont::DemiBold), active ? accent : secondary, 1, card);
    state->setObjectName(u"campaignCardState"_s);
    texts->addWidget(state);
    row->addLayout(texts, 1);
    if (active) {
        auto* chevron = new CampaignGlyphTile(VaskGlyph::Chevron, secondary, Qt::transparent, 20, 0, card);
        chevron->setObjectName(u"campaignCardChevron"_s);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    return card;
}

CampaignCenterIcon::CampaignCenterIcon(ProviderContainer& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(u"campaignCenterIcon"_s);
    setToolTip(u"活动中心"_s);
    setAccessibleName(u"活动中心"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Takes no room until the ledger turns out to hold something.
    hide();
    startDetached(load(), kCenterTag);
}

QSize CampaignCenterIcon::sizeHint() const
{
    return {40, 40};
}

// Both answers are awaited before any state changes, so visibility and dot switch together. The
// icon shows as soon as the ledger has entries at all, ended ones included; the dot depends on the
// storage's unread count.
QCoro::Task<> CampaignCenterIcon::load()
{
    SessionStorage& storage = account_.read(sessionStorageProvider);
    QCoro::Task<std::vector<Json>> reading = storage.getCampaignLedger();
    const std::vector<Json> ledger = co_await boundTo(this, std::move(reading));
    QCoro::Task<int> counting = storage.unreadCampaignCount();
    const int unread = co_await boundTo(this, std::move(counting));
    hasEntries_ = !ledger.empty();
    hasUnread_ = unread > 0;
    setVisible(hasEntries_);
    // setVisible() repaints nothing when the icon was already showing, so a changed dot needs its
    // own update().
    update();
    Q_EMIT loaded();
}

// Opens the page and stays suspended until it is closed, then loads again, since the visit marks
// the ledger read and the dot may have to go.
QCoro::Task<> CampaignCenterIcon::openCenter()
{
    auto* page = new CampaignCenterScreen(account_);
    const ModalAnswer<bool> closed(page);
    TovaniPageHost::open(this, page);
    QCoro::Task<std::optional<bool>> waiting = closed.wait();
    co_await boundTo(this, std::move(waiting));
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

void CampaignCenterIcon::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        startDetached(openCenter(), kCenterTag);
}

void CampaignCenterIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 20 by 20 box in the middle: at 40 by 40 it spans 10 to 30, which puts the dot's centre at
    // (29, 12), near its upper right corner.
    const QRectF glyph(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    drawVaskGlyph(painter, VaskGlyph::Gift, glyph, account_.read(accountConfigProvider).theme.primary);
    if (!hasUnread_)
        return;
    // Ringed in the page's colour, so it stands off the glyph.
    const QPointF centre = glyph.topRight() + QPointF(-1, 2);
    painter.setPen(QPen(palette().color(QPalette::Window), 2));
    painter.setBrush(QColor(0xE5, 0x39, 0x35));
    painter.drawEllipse(centre, 4.5, 4.5);
}
