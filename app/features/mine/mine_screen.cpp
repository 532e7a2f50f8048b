/*
 * Builds the tab's home as page 0 of a stack, puts opened pages above it and fills the tiles with
 * figures read in the background. Pages come in through pushPage and go out through closeTopPage
 * or removePage, which keep refreshAfter_ in step with the stack: the page at index i owns flag i
 * - 1. Closing back to the home with a set flag starts reload, whose results reach the tiles
 * through showFigures. Overlapping reloads are told apart by generation_, so an older one can't
 * overwrite the figures of a newer one.
 */
#include "app/features/mine/mine_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/tovani_page_stack.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/reading_statistics.h"
#include "app/features/mine/mine_cards.h"
#include "app/features/settings/settings_group.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/sync/sync_gateway.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "app/ui/app_toast.h"
#include "app/ui/coming_soon_pane.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"
#include "app/ui/touch_scrolling.h"

#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kMineTag = u"MineScreen"_s;

// A page with the app bar "title" and its back arrow over `body`; the page takes the body.
QWidget* mineFramedPage(PaperThemeController& theme, const QString& title, QWidget* body,
                        std::function<void()> onBack, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new ScreenAppBar(theme, title, page);
    bar->setOnBack(std::move(onBack));
    column->addWidget(bar);
    body->setParent(page);
    column->addWidget(body, 1);
    return page;
}

// The tab's pages. The account screens shown here (the cloud settings behind "云盘配置", the pages
// of "关于") open and close their own pages on the nearest page host: here that is the tab, so
// those pages stack over it like the tab's own and its back gesture takes them away.
class MinePageStack final : public QStackedWidget, public TovaniPageHost {
public:
    MinePageStack(std::function<void(QWidget*)> push, std::function<void(QWidget*)> remove, QWidget* parent)
        : QStackedWidget(parent)
        , push_(std::move(push))
        , remove_(std::move(remove))
    {}

    // Goes through the owner instead of addWidget, because the owner must also record a refresh
    // flag; a page added directly would leave refreshAfter_ one entry short.
    void pushPage(QWidget* page) override { push_(page); }
    void removePage(QWidget* page) override { remove_(page); }

private:
    std::function<void(QWidget*)> push_;
    std::function<void(QWidget*)> remove_;
};

} // namespace

void MineScreenDeps::check() const
{
    if (!readingStatistics || !theme || !toast)
        throw std::invalid_argument("MineScreen needs the reading statistics, the theme and the toast");
}

MineScreen::MineScreen(MineScreenDeps deps, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(deps))
{
    // Must come before buildHome and the connects, which dereference the theme.
    deps_.check();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Pages opened by hosted screens get the flag false, so closing them doesn't read the figures
    // again.
    pages_ = new MinePageStack([this](QWidget* page) { pushPage(page, false); },
                               [this](QWidget* page) { removePage(page); }, this);
    new EdgeSwipeBack(pages_, [this] { closeTopPage(); });
    column->addWidget(pages_);
    // The home goes in without a flag, which is why flags are one place behind page indexes.
    pages_->addWidget(buildHome());
    connect(deps_.theme, &Notifier::changed, this, qOverload<>(&QWidget::update));
    // New thoughts change one tile, so the stored stats_ serve and nothing is read again.
    if (deps_.badge)
        connect(deps_.badge, &ThoughtsBadge::changed, this, &MineScreen::showThoughtsValue);
    // Comes last because reload writes into the tiles and the card that buildHome creates.
    refresh();
}

QWidget* MineScreen::buildHome()
{
    PaperThemeController& theme = *deps_.theme;
    auto* home = new QWidget(this);
    auto* column = new QVBoxLayout(home);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(theme, u"我的"_s, home);
    if (deps_.announcementsIcon) {
        if (QWidget* announcements = deps_.announcementsIcon(appBar_))
            appBar_->addAction(announcements);
    }
    auto* settingsButton = new QToolButton(appBar_);
    settingsButton->setToolTip(u"设置"_s);
    settingsButton->setAutoRaise(true);
    settingsButton->setIconSize({22, 22});
    // The icon is a pixmap in the theme's text colour, so it must be drawn again at each theme
    // change. The connection has the button as its context and ends with it.
    auto paintSettings = [settingsButton, &theme] {
        settingsButton->setIcon(
            QIcon(lineIconPixmap(LineIcon::Settings, paperThemeData(theme.current()).text, 22)));
    };
    paintSettings();
    connect(&theme, &Notifier::changed, settingsButton, paintSettings);
    connect(settingsButton, &QToolButton::clicked, this, [this] { push(deps_.settings, u"设置"_s, true); });
    appBar_->addAction(settingsButton);
    column->addWidget(appBar_);

    auto* scroller = new QScrollArea(home);
    enableTouchFlick(scroller);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroller);
    // Neither the list nor the viewport fills its background, so the page colour from paintEvent
    // shows behind the rows.
    list->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    // The groups keep their own 16 px sides; the two cards take the same.
    rows->setContentsMargins(0, 8, 0, 24);
    rows->setSpacing(0);
    auto* cards = new QVBoxLayout;
    cards->setContentsMargins(16, 0, 16, 20);
    cards->setSpacing(16);
    rows->addLayout(cards);

    account_ = new AccountHeaderCard(
        theme, deps_.sessions, deps_.screens.avatar,
        [this] { pushRegistered(deps_.screens.account, u"账号"_s); }, list);
    cards->addWidget(account_);
    statsCard_ = new MineStatsCard(
        theme, [this] { push(deps_.statistics, u"阅读成长看板"_s, true); }, list);
    cards->addWidget(statsCard_);

    auto navigation = [&theme](const QString& title, LineIcon icon, std::function<void()> onTap) {
        return new SettingsTile(
            {.title = title, .icon = icon, .onTap = std::move(onTap), .type = TileType::navigation}, theme);
    };
    // The thoughts are marked seen on the tap, before the page exists and even if the placeholder
    // comes up instead.
    thoughtsTile_ = navigation(u"思考"_s, LineIcon::Lightbulb, [this] {
        if (deps_.badge)
            deps_.badge->markSeen();
        push(deps_.thoughts, u"思考"_s, true);
    });
    recallTile_ = navigation(u"随机回顾"_s, LineIcon::History,
                             [this] { push(deps_.recall, u"往昔灵感漫游"_s, false); });
    rows->addWidget(new SettingsGroup(u"沉淀"_s, {thoughtsTile_, recallTile_}, std::nullopt, theme, list));

    syncTile_ = new MineSyncTile(
        theme, deps_.syncState, [this] { startDetached(syncNow(), kMineTag); },
        [this] { pushRegistered(deps_.screens.syncHistory, u"同步历史"_s); });
    recycleTile_ =
        navigation(u"回收站"_s, LineIcon::Bin, [this] { push(deps_.recycleBin, u"回收站"_s, true); });
    rows->addWidget(new SettingsGroup(
        u"核心服务"_s,
        {syncTile_,
         navigation(u"导出、备份与恢复"_s, LineIcon::Download,
                    [this] { pushRegistered(deps_.screens.exportData, u"导出、备份与恢复"_s); }),
         recycleTile_,
         navigation(u"AI Agent 接入"_s, LineIcon::Key,
                    [this] { pushRegistered(deps_.screens.agentAccess, u"AI Agent 接入"_s); })},
        std::nullopt, theme, list));

    aboutTile_ = navigation(u"关于Lumora"_s, LineIcon::Info,
                            [this] { pushRegistered(deps_.screens.about, u"关于Lumora"_s); });
    rows->addWidget(
        new SettingsGroup(u"通用"_s,
                          {navigation(u"意见反馈"_s, LineIcon::Feedback,
                                      [this] { pushRegistered(deps_.screens.feedback, u"意见反馈"_s); }),
                           aboutTile_},
                          std::nullopt, theme, list));
    rows->addStretch(1);
    scroller->setWidget(list);
    column->addWidget(scroller, 1);
    return home;
}

void MineScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(deps_.theme->current()).page);
}

void MineScreen::refresh()
{
    startDetached(reload(), kMineTag);
}

// Reads the statistics, then the version, and shows both together. A failed read is logged and
// leaves its value empty, so one failure doesn't hold back the other. Example: two overlapping
// calls get generations 1 and 2; when the first finishes, 1 differs from 2 and it returns without
// showing anything.
QCoro::Task<> MineScreen::reload()
{
    ++refreshes_;
    ++pending_;
    const int generation = ++generation_;
    QCoro::Task<ReadingStats> reading = deps_.readingStatistics->getReadingStats();
    std::optional<ReadingStats> stats;
    try {
        const ReadingStats loaded = co_await boundTo(this, std::move(reading));
        stats = loaded;
    } catch (const OwnerGone&) {
        // Passed on before the general handler can take it: the code below writes members, which
        // no longer exist once the owner is gone.
        throw;
    } catch (const std::exception&) {
        // The figures show as missing; the tab says nothing.
        logCaught(kMineTag, u"load stats failed: "_s, {.level = LogLevel::Warn});
    }
    std::optional<QString> version;
    if (deps_.readVersion) {
        try {
            QCoro::Task<QString> versionRead = deps_.readVersion();
            const QString name = co_await boundTo(this, std::move(versionRead));
            version = u"v"_s + name;
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception&) {
            logCaught(kMineTag, u"load version failed: "_s, {.level = LogLevel::Warn});
        }
    }
    // Counted down before the generation test, so an outdated run also gives back its count and
    // loading() can return to false.
    --pending_;
    // A later refresh shows its own figures.
    if (generation != generation_)
        co_return;
    // A failed read stores an empty value here, replacing figures from an earlier refresh.
    stats_ = stats;
    version_ = version;
    showFigures();
    aboutTile_->setValueText(version_);
}

void MineScreen::showFigures()
{
    statsCard_->setStats(stats_);
    recycleTile_->setValueText(mineRecycleValue(stats_));
    showThoughtsValue();
}

void MineScreen::showThoughtsValue()
{
    const MineTileValue value = mineThoughtsValue(deps_.badge ? deps_.badge->newCount() : 0, stats_);
    thoughtsTile_->setValue(value.text, value.dot);
}

// Without a gateway the outcome stays empty, and the toast then shows the text about missing
// credentials.
QCoro::Task<> MineScreen::syncNow()
{
    std::optional<SyncGateway::Outcome> outcome;
    if (deps_.sync) {
        QCoro::Task<std::optional<SyncGateway::Outcome>> running = deps_.sync->syncNow(u"手动"_s);
        outcome = co_await boundTo(this, std::move(running));
    }
    // The sync may end after the user has left the tab; the toast is then skipped, while the
    // figures are still read again.
    if (isVisible())
        deps_.toast->show(this, mineManualSyncMessage(outcome));
    refresh();
}

SettingsTile* MineScreen::tile(const QString& title) const
{
    // Searches the descendants at every depth, so tiles on pushed pages can match too.
    for (SettingsTile* found : findChildren<SettingsTile*>()) {
        if (found->titleLabel()->text() == title)
            return found;
    }
    return nullptr;
}

QWidget* MineScreen::topPage() const
{
    return pages_->count() > 1 ? pages_->currentWidget() : nullptr;
}

// Opens a page that is handed its own back action. `title` goes to the placeholder alone, put up
// when the factory is empty or returns null.
void MineScreen::push(const MinePageFactory& make, const QString& title, bool refreshAfter)
{
    auto onBack = [this] {
        closeTopPage();
    };
    QWidget* page = make ? make(pages_, onBack) : nullptr;
    if (!page) {
        page = mineFramedPage(*deps_.theme, title, new ComingSoonPane(title, LineIcon::Info, *deps_.theme),
                              onBack, pages_);
    }
    pushPage(page, refreshAfter);
}

// Unlike push, the factory here yields a bare body, so the frame with title and back arrow is
// added around the real screen and the placeholder alike.
void MineScreen::pushRegistered(const SettingsScreenFactory& make, const QString& title)
{
    QWidget* body = make ? make() : nullptr;
    if (!body)
        body = new ComingSoonPane(title, LineIcon::Info, *deps_.theme);
    pushPage(mineFramedPage(
                 *deps_.theme, title, body, [this] { closeTopPage(); }, pages_),
             false);
}

void MineScreen::pushPage(QWidget* page, bool refreshAfter)
{
    pages_->addWidget(page);
    refreshAfter_.append(refreshAfter);
    pages_->setCurrentWidget(page);
}

void MineScreen::removePage(QWidget* page)
{
    const int index = pages_->indexOf(page);
    // The tab itself is never taken away.
    if (index < 1)
        return;
    if (index == pages_->count() - 1) {
        closeTopPage();
        return;
    }
    // A page further down leaves without a refresh and without changing what is shown. Example:
    // the page at index 2 of 4 owns flag 1.
    refreshAfter_.removeAt(index - 1);
    pages_->removeWidget(page);
    page->deleteLater();
}

void MineScreen::closeTopPage()
{
    QWidget* page = topPage();
    if (!page)
        return;
    // Taken off together with the page, as the next close relies on the last flag being the top
    // page's.
    const bool refreshAfter = refreshAfter_.takeLast();
    pages_->removeWidget(page);
    // Deferred, because the call can come from the page's own back arrow, whose handler is still
    // running; removeWidget itself doesn't delete the page.
    page->deleteLater();
    pages_->setCurrentIndex(pages_->count() - 1);
    // While other pages remain below, the flag is dropped unused. A page closed over the settings
    // leads back to the settings; the refresh comes when those close with their own flag.
    if (refreshAfter && pages_->count() == 1)
        refresh();
}
