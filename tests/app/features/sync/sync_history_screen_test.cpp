// The sync history screen as the root builds it: status card, the runs of the history table, the
// sync button without a credential, and the diagnostics sheet with its two copy actions.
#include "account/src/log/unified_log.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_sheet_host.h"
#include "app/app_services.h"
#include "app/core/database/sync_sessions_dao.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/sync/sync_history_screen.h"
#include "app/features/sync/sync_history_tiles.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

SyncSession session(bool success, qint64 pulled, qint64 pushed, std::optional<QString> error = std::nullopt,
                    QString backend = u"webdav · dav.example.com"_s)
{
    return {.id = 1,
            .startedAt = u"2026-01-15T09:00:00.000"_s,
            .durationMs = 812,
            .trigger = u"手动"_s,
            .backend = std::move(backend),
            .success = success,
            .pulled = pulled,
            .pushed = pushed,
            .skipped = 0,
            .error = std::move(error)};
}

SyncResult moved(int pulled, int pushed, std::optional<QString> error = std::nullopt)
{
    return {.trigger = u"手动"_s, .pulled = pulled, .pushed = pushed, .error = std::move(error)};
}

class SyncHistoryScreenTest : public testing::Test {
protected:
    SyncHistoryScreenTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
        window_.resize(620, 760);
        window_.show();
    }
    ~SyncHistoryScreenTest() override { SyncDiagnostics::clearForTesting(); }

    // The screen from the root's slot, shown in the window once its history has arrived.
    SyncHistoryScreen* openScreen()
    {
        QWidget* page = services_.settingsScreens().syncHistory();
        page->setParent(&window_);
        page->resize(window_.size());
        page->show();
        auto* screen = page->findChild<SyncHistoryScreen*>();
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    void record(qint64 minutesAgo, bool success, qint64 pulled, qint64 pushed)
    {
        runTask(services_.database().syncSessionsDao().record(
            {.trigger = u"自动"_s,
             .backend = u"webdav · dav.example.com"_s,
             .success = success,
             .pulled = pulled,
             .pushed = pushed,
             .durationMs = 40,
             .startedAt = toMicrosecondTime(clock_.now().addSecs(-60 * minutesAgo)),
             .error = std::nullopt}));
    }

    VaskButton* sheetAction(const QString& label)
    {
        for (VaskButton* button : window_.findChildren<VaskButton*>()) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }

    TempHome home_;
    FakeClock clock_{QDateTime(QDate(2026, 4, 19), QTime(10, 0))};
    AppServices services_{appServicesSetupFor(home_, clock_)};
    QWidget window_;
};

} // namespace

TEST(SyncHistoryTexts, RelativeStartTimes)
{
    const QDateTime now(QDate(2026, 4, 19), QTime(10, 0));
    const std::vector<std::pair<QString, QString>> cases = {
        {u"2026-04-19T09:59:30.000"_s, u"刚刚"_s},
        {u"2026-04-19T09:01:00.000"_s, u"59 分钟前"_s},
        {u"2026-04-19T09:00:00.000"_s, u"1 小时前"_s},
        {u"2026-04-18T10:01:00.000123"_s, u"23 小时前"_s},
        {u"2026-04-16T09:00:00.000"_s, u"3 天前"_s},
        {u"2026-03-20T10:00:00.000"_s, u"3月20日"_s},
        {u"2026-03-05T10:00:00.000"_s, u"3月5日"_s},
        {u"昨天下午"_s, u"昨天下午"_s},
        {QString(), QString()},
    };
    for (const auto& [startedAt, shown] : cases)
        EXPECT_EQ(syncRelativeTime(startedAt, now), shown) << startedAt.toStdString();
}

TEST(SyncHistoryTexts, RowsAndSummariesSayWhatMoved)
{
    const PaperThemeData& paper = paperThemeData(PaperTheme::warmPaper);
    struct Case {
        SyncSession row;
        QString status;
        bool accent;
        bool failedIcon;
    };
    const std::vector<Case> cases = {
        {session(true, 0, 3), u"推送 3"_s, true, false},
        {session(true, 2, 0), u"拉取 2"_s, true, false},
        {session(true, 2, 5), u"拉取 2 · 推送 5"_s, true, false},
        {session(true, 0, 0), u"无变化"_s, false, false},
        {session(false, 0, 0), u"同步失败"_s, false, true},
        {session(false, 0, 0, u""_s), u"同步失败"_s, false, true},
        {session(false, 1, 0, u"云端请求失败（HTTP 401），请稍后重试"_s),
         u"云端请求失败（HTTP 401），请稍后重试"_s, false, true},
    };
    for (const Case& c : cases) {
        const SyncSessionTile tile(c.row, QDateTime(QDate(2026, 1, 15), QTime(9, 30)), paper);
        EXPECT_EQ(tile.statusText(), c.status);
        EXPECT_EQ(tile.statusColor(), c.accent ? paper.accent : paper.muted) << c.status.toStdString();
        EXPECT_NE(tile.findChild<QLabel*>(c.failedIcon ? u"syncSessionFailedIcon"_s : u"syncSessionOkIcon"_s),
                  nullptr);
        EXPECT_EQ(tile.firstLine(), QStringList({u"30 分钟前"_s, u"手动"_s, u"webdav · dav.example.com"_s}));
        EXPECT_EQ(tile.durationText(), u"812ms"_s);
    }
    const SyncSessionTile unlabelled(session(true, 0, 0, std::nullopt, {}),
                                     QDateTime(QDate(2026, 1, 15), QTime(9, 30)), paper);
    EXPECT_EQ(unlabelled.firstLine(), QStringList({u"30 分钟前"_s, u"手动"_s}));

    EXPECT_EQ(syncResultSummary(moved(2, 0)), u"拉取 2"_s);
    EXPECT_EQ(syncResultSummary(moved(1, 4)), u"拉取 1 · 推送 4"_s);
    EXPECT_EQ(syncResultSummary(moved(0, 0)), u"云端与本地一致"_s);
}

TEST_F(SyncHistoryScreenTest, AnEmptyHistoryAndTheCardThroughEachPhase)
{
    SyncHistoryScreen* screen = openScreen();
    EXPECT_EQ(screen->countLine(), u"最近 0 次 · 每次同步的来龙去脉都留在这里（保留 30 天）"_s);
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_TRUE(screen->tiles().isEmpty());
    EXPECT_EQ(screen->diagnosticsButton()->toolTip(), u"同步诊断日志"_s);

    SyncStatusCard* card = screen->statusCard();
    SyncStateNotifier& state = services_.lifecycle().syncState();
    struct Phase {
        SyncUiState state;
        QString headline;
        QString detail;
        QString button;
    };
    const std::vector<Phase> phases = {
        {SyncUiState::idle(), u"已同步"_s, {}, u"立即同步"_s},
        {SyncUiState::syncing(), u"同步中…"_s, {}, u"同步中…"_s},
        {SyncUiState::ok(moved(2, 0)), u"已同步"_s, u"拉取 2"_s, u"立即同步"_s},
        {SyncUiState::ok(moved(0, 0)), u"已同步"_s, u"云端与本地一致"_s, u"立即同步"_s},
        {SyncUiState{SyncPhase::ok, std::nullopt}, u"已同步"_s, {}, u"立即同步"_s},
        {SyncUiState::failed(moved(0, 0, u"上一次同步还在进行"_s)), u"上次同步失败"_s,
         u"上一次同步还在进行"_s, u"立即同步"_s},
        {SyncUiState::failed(moved(0, 0)), u"上次同步失败"_s, u"同步失败"_s, u"立即同步"_s},
    };
    for (const Phase& phase : phases) {
        state.set(phase.state);
        EXPECT_EQ(card->headline(), phase.headline);
        EXPECT_EQ(card->detail(), phase.detail) << phase.headline.toStdString();
        EXPECT_EQ(card->syncButton()->text(), phase.button);
        EXPECT_EQ(card->syncButton()->isEnabled(), phase.state.phase != SyncPhase::syncing);
        EXPECT_TRUE(card->configButton()->isEnabled());
    }
    state.set(SyncUiState::idle());
}

TEST_F(SyncHistoryScreenTest, SyncingWithoutACredentialSaysSoAndRecordsNothing)
{
    SyncHistoryScreen* screen = openScreen();
    screen->statusCard()->syncButton()->click();
    ASSERT_TRUE(waitFor([&] { return VaskMessageBar::current(screen) != nullptr; }));
    EXPECT_EQ(VaskMessageBar::current(screen)->text(), SyncHistoryScreen::kNoCredentialMessage);
    EXPECT_EQ(VaskMessageBar::current(screen)->duration(), 4000ms);
    EXPECT_TRUE(runTask(services_.database().select(services_.database().syncSessions())).empty());
    EXPECT_TRUE(screen->countLine().startsWith(u"最近 0 次"_s));
}

TEST_F(SyncHistoryScreenTest, RunsShowNewestFirstAndARunRecordedWhileOpenArrivesOnTop)
{
    record(3 * 24 * 60, true, 0, 0);
    record(59, false, 0, 0);
    SyncHistoryScreen* screen = openScreen();
    ASSERT_EQ(screen->tiles().size(), 2);
    EXPECT_EQ(screen->tiles()[0]->timeText(), u"59 分钟前"_s);
    EXPECT_EQ(screen->tiles()[1]->timeText(), u"3 天前"_s);
    EXPECT_FALSE(screen->emptyState()->isVisible());

    record(0, true, 1, 3);
    ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 3; }));
    EXPECT_TRUE(screen->countLine().startsWith(u"最近 3 次"_s));
    const SyncSessionTile* newest = screen->tiles()[0];
    EXPECT_EQ(newest->firstLine(), QStringList({u"刚刚"_s, u"自动"_s, u"webdav · dav.example.com"_s}));
    EXPECT_EQ(newest->statusText(), u"拉取 1 · 推送 3"_s);
    EXPECT_EQ(screen->tiles()[1]->statusText(), u"同步失败"_s);

    // The night theme rebuilds the rows in its colours.
    services_.themes().setTheme(PaperTheme::night);
    ASSERT_TRUE(waitFor([&] {
        return screen->tiles().size() == 3 &&
               screen->tiles()[0]->statusColor() == paperThemeData(PaperTheme::night).accent;
    }));
}

TEST_F(SyncHistoryScreenTest, TheDiagnosticsSheetShowsTheReadableReportAndCopiesBoth)
{
    const SyncRunContext run =
        SyncDiagnostics::startRun(u"webdav · dav.example.com"_s, u"linux-ab12"_s, u"手动"_s);
    run.logRunStart(1, 0, 0);
    run.logRunEnd({.ok = false, .costMs = 12, .error = u"云端请求失败（HTTP 503），请稍后重试"_s});
    const QString jsonl = runTask(SyncDiagnostics::buildCombinedJsonlReport());
    ASSERT_FALSE(jsonl.isEmpty());

    SyncHistoryScreen* screen = openScreen();
    screen->diagnosticsButton()->click();
    VaskSheetHost* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window_.findChild<VaskSheetHost*>()) != nullptr; }));
    EXPECT_EQ(sheet->closable(), VaskClosable::Prompted);
    auto* report = window_.findChild<QLabel*>(u"syncDiagnosticReport"_s);
    ASSERT_NE(report, nullptr);
    const QString readable = report->accessibleDescription();
    EXPECT_TRUE(readable.startsWith(u"# Lumora · 多端同步诊断日志（最近 "_s)) << readable.toStdString();
    EXPECT_TRUE(readable.contains(u"sync_run_failed"_s));
    EXPECT_TRUE(report->textInteractionFlags() & Qt::TextSelectableByMouse);

    struct Copy {
        QString action;
        QString text;
        QString toast;
    };
    for (const Copy& copy : {Copy{u"复制 JSONL"_s, jsonl, u"已复制 JSONL 同步日志"_s},
                             Copy{u"复制文本日志"_s, readable, u"已复制同步诊断日志"_s}}) {
        VaskButton* button = nullptr;
        ASSERT_TRUE(waitFor([&] { return (button = sheetAction(copy.action)) != nullptr; }));
        button->click();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == copy.text; }));
        ASSERT_TRUE(waitFor([&] {
            const QWidget* toast = services_.toast().visibleToast();
            return toast != nullptr && toast->accessibleName() == copy.toast;
        })) << copy.toast.toStdString();
        EXPECT_EQ(window_.findChild<VaskSheetHost*>(), sheet) << "the sheet stays open";
    }
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return window_.findChild<VaskSheetHost*>() == nullptr; }));
}

TEST_F(SyncHistoryScreenTest, ModifyConfigOpensTheCloudSettingsInPlace)
{
    SyncHistoryScreen* screen = openScreen();
    screen->statusCard()->configButton()->click();
    ASSERT_TRUE(waitFor([&] { return window_.findChild<CloudSyncSettingsScreen*>() != nullptr; }));
    EXPECT_TRUE(window_.findChild<CloudSyncSettingsScreen*>()->isVisible());
}

TEST_F(SyncHistoryScreenTest, AHistoryThatCannotBeReadSaysSoInPlaceOfTheList)
{
    SyncHistoryScreen* screen = openScreen();
    runTask(services_.database().execute(u"DROP TABLE sync_sessions"_s, {}, {u"sync_sessions"_s}));
    ASSERT_TRUE(waitFor([&] { return !screen->loadError().isEmpty(); }));
    EXPECT_TRUE(screen->loadError().startsWith(u"加载失败："_s));
    EXPECT_FALSE(screen->loadError().contains(QRegularExpression(u"[A-Za-z]"_s)))
        << screen->loadError().toStdString();
    EXPECT_FALSE(screen->statusCard()->isVisible());
}
