#pragma once

#include "app/features/library/reading_stats.h"
#include "app/features/settings/settings_screens.h"
#include "app/features/sync/content_lifecycle.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AccountHeaderCard;
class AppToast;
class ArticleRepository;
class SyncGateway;
class ThoughtsBadge;
class MineStatsCard;
class MineSyncTile;
class PaperThemeController;
class ReadingStatistics;
class QStackedWidget;
class ScreenAppBar;
class SessionNotifier;
class SettingsTile;

// A page the "我的" tab pushes, given its parent and what its back arrow runs. Null or empty: the
// page saying the screen arrives later.
using MinePageFactory = std::function<QWidget*(QWidget* parent, std::function<void()> onBack)>;

// What the "我的" tab is built over. The first three are required and outlive the tab; the rest
// may be left empty.
struct MineScreenDeps {
    ReadingStatistics* readingStatistics = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    // The dot and count of new thoughts; null: none.
    ThoughtsBadge* badge = nullptr;
    // The sync state the cloud tile shows; null: idle.
    const SyncStateNotifier* syncState = nullptr;
    // Runs "立即同步"; null: as without a storage credential.
    SyncGateway* sync = nullptr;
    // The signed-in state; null: signed out.
    SessionNotifier* sessions = nullptr;
    // The announcements icon before "设置" in the title bar; empty: none.
    std::function<QWidget*(QWidget* parent)> announcementsIcon;
    // The app's version name; empty: no version text.
    std::function<QCoro::Task<QString>()> readVersion;
    // Screens of the settings registry: sync history, export, agent access, feedback, about, the
    // account page and the avatar.
    SettingsScreens screens;
    // Pages of this tab; after the first four close the tab refreshes.
    MinePageFactory statistics;
    MinePageFactory thoughts;
    MinePageFactory recycleBin;
    MinePageFactory settings;
    MinePageFactory recall;

    // Throws std::invalid_argument when a required part is missing.
    void check() const;
};

// The phone layout's "我的" tab: the account header, the reading statistics, the groups "沉淀",
// "核心服务" and "通用", and the pages they open, pushed over the tab. It keeps no data: `refresh`
// reads the statistics and the version again.
class MineScreen final : public QWidget {
    Q_OBJECT
public:
    explicit MineScreen(MineScreenDeps deps, QWidget* parent = nullptr);

    // Reads the statistics and the version again; the figures follow when they arrive.
    void refresh();
    // Completes when the figures of the latest refresh are shown.
    [[nodiscard]] QCoro::Task<> reload();
    // "立即同步": runs a sync, tells its outcome and refreshes.
    [[nodiscard]] QCoro::Task<> syncNow();

    const std::optional<ReadingStats>& stats() const { return stats_; }
    std::optional<QString> versionText() const { return version_; }
    int refreshes() const { return refreshes_; }
    // A refresh has started and not yet ended.
    bool loading() const { return pending_ > 0; }
    // The pushed page on top; null on the tab itself.
    QWidget* topPage() const;
    // Closes the page on top.
    void closeTopPage();

    ScreenAppBar* appBar() const { return appBar_; }
    AccountHeaderCard* accountHeader() const { return account_; }
    MineStatsCard* statsCard() const { return statsCard_; }
    MineSyncTile* syncTile() const { return syncTile_; }
    SettingsTile* thoughtsTile() const { return thoughtsTile_; }
    SettingsTile* recallTile() const { return recallTile_; }
    SettingsTile* recycleTile() const { return recycleTile_; }
    SettingsTile* aboutTile() const { return aboutTile_; }
    // The tile titled `title` in one of the groups; null when there is none.
    SettingsTile* tile(const QString& title) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHome();
    void showFigures();
    void showThoughtsValue();
    void push(const MinePageFactory& make, const QString& title, bool refreshAfter);
    void pushRegistered(const SettingsScreenFactory& make, const QString& title);
    void pushPage(QWidget* page, bool refreshAfter);
    // Takes `page` out wherever it stands in the stack; the one on top goes as closeTopPage takes it.
    void removePage(QWidget* page);

    MineScreenDeps deps_;
    QStackedWidget* pages_ = nullptr;
    ScreenAppBar* appBar_ = nullptr;
    AccountHeaderCard* account_ = nullptr;
    MineStatsCard* statsCard_ = nullptr;
    MineSyncTile* syncTile_ = nullptr;
    SettingsTile* thoughtsTile_ = nullptr;
    SettingsTile* recallTile_ = nullptr;
    SettingsTile* recycleTile_ = nullptr;
    SettingsTile* aboutTile_ = nullptr;
    QList<bool> refreshAfter_;
    std::optional<ReadingStats> stats_;
    std::optional<QString> version_;
    int refreshes_ = 0;
    int generation_ = 0;
    int pending_ = 0;
};
