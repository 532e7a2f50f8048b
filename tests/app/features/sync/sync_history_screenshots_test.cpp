// Pictures of the sync history screen (runs, empty, syncing) and its diagnostics sheet in the warm
// paper and night themes, for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a
// folder, of the whole X screen (run under xvfb-run with the xcb platform).
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_sheet_host.h"
#include "app/app_services.h"
#include "app/core/database/sync_sessions_dao.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/sync/sync_history_screen.h"
#include "app/features/sync/sync_history_tiles.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Renders the sync history page in a real window, once for each of two paper themes, and takes a
// picture at every stage of its life: empty, syncing, filled with runs, and with the diagnostics
// sheet open. No sync takes place. Rows go straight into the sessions table through record(), the
// sync state is set by hand, and the sheet's events are logged once through a made-up run. Both
// rounds share one set of services, so each must clear the table at its start and put the state
// back to idle at its end.
class SyncHistoryScreenshots : public testing::Test {
protected:
    SyncHistoryScreenshots()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
    }
    ~SyncHistoryScreenshots() override { SyncDiagnostics::clearForTesting(); }

    // Stores a finished run that began minutesAgo before the fake clock's time. The duration is
    // derived so that rows differ: the remainder is taken first, so 59 gives 439 ms, and 1560 (26
    // hours) gives 380 + 660 = 1040 ms.
    void record(qint64 minutesAgo, const QString& trigger, bool success, qint64 pulled, qint64 pushed,
                std::optional<QString> error = std::nullopt)
    {
        runTask(services_.database().syncSessionsDao().record(
            {.trigger = trigger,
             .backend = u"webdav · dav.jianguoyun.com"_s,
             .success = success,
             .pulled = pulled,
             .pushed = pushed,
             .durationMs = 380 + minutesAgo % 900,
             .startedAt = toMicrosecondTime(clock_.now().addSecs(-60 * minutesAgo)),
             .error = std::move(error)}));
    }

    Screenshots shots_{std::chrono::milliseconds(500)};
    TempHome home_;
    FakeClock clock_{QDateTime::currentDateTime()};
    // Built from home_ and clock_, so it has to stay declared after them; it is also destroyed
    // before them.
    AppServices services_{appServicesSetupFor(home_, clock_)};
};

} // namespace

TEST_F(SyncHistoryScreenshots, RunsEmptySyncingAndTheSheet)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // These events are separate from the sync_sessions rows, so the DELETE in the loop leaves them
    // in place for the sheet in both themes.
    const SyncRunContext run =
        SyncDiagnostics::startRun(u"webdav · dav.jianguoyun.com"_s, u"linux-3f9a"_s, u"手动"_s);
    run.logRunStart(42, 3, 17);
    run.logDecision(u"articles"_s, u"article"_s, u"a-20260417-1"_s, u"pull_new"_s, u"local_absent"_s);
    run.logDecision(u"articles"_s, u"article"_s, u"a-20260418-7"_s, u"push"_s, u"local_newer"_s);
    run.logStageDone(u"articles"_s, {.pulled = 1, .pushed = 1, .costMs = 412});
    run.logRunEnd({.ok = true, .pulled = 1, .pushed = 1, .costMs = 901});

    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        services_.themes().setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        // Without this the night round would start with the five warm rows: no empty state to
        // show, and ten tiles where five are awaited.
        runTask(services_.database().execute(u"DELETE FROM sync_sessions"_s, {}, {u"sync_sessions"_s}));
        QWidget window;
        window.resize(620, 680);
        // The picture is of the whole screen, so the window is pinned to its corner.
        window.move(0, 0);
        QWidget* page = services_.settingsScreens().syncHistory();
        // The window takes ownership, so the page goes with it at the end of the round. It is
        // parented before show(), which then shows both.
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* screen = page->findChild<SyncHistoryScreen*>();
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        EXPECT_TRUE(screen->emptyState()->isVisible());
        shots_.ofScreen(u"sync-history-empty-"_s + name);

        services_.lifecycle().syncState().set(SyncUiState::syncing());
        shots_.ofScreen(u"sync-history-syncing-"_s + name);

        // Oldest first: 12 days, 26 hours, 5 hours, 59 minutes and now. One failed run carries an
        // error text and the other has none.
        record(60 * 24 * 12, u"自动"_s, true, 0, 0);
        record(60 * 26, u"侧栏"_s, false, 0, 0);
        record(60 * 5, u"下拉"_s, false, 0, 1, u"云端请求失败（HTTP 401），请稍后重试"_s);
        record(59, u"自动"_s, true, 0, 3);
        record(0, u"手动"_s, true, 2, 1);
        ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 5; }));
        // Repeats the figures of the newest row, so the card and the top run agree in the picture.
        services_.lifecycle().syncState().set(
            SyncUiState::ok({.trigger = u"手动"_s, .pulled = 2, .pushed = 1, .error = std::nullopt}));
        shots_.ofScreen(u"sync-history-runs-"_s + name);

        screen->diagnosticsButton()->click();
        ASSERT_TRUE(waitFor([&] { return window.findChild<VaskSheetHost*>() != nullptr; }));
        shots_.ofScreen(u"sync-history-sheet-"_s + name);
        window.findChild<VaskSheetHost*>()->close();
        // Waits until the sheet is really gone before the window that holds it is destroyed.
        ASSERT_TRUE(waitFor([&] { return window.findChild<VaskSheetHost*>() == nullptr; }));
        services_.lifecycle().syncState().set(SyncUiState::idle());
    }
}
