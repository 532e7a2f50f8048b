// The composition root builds the three library screens for the workspace's section slot and
// hands the workspace and the app shell its one thoughts badge.

#include "app/app_services.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QToolButton>
#include <gtest/gtest.h>

TEST(LibraryScreensRootTest, TheSectionSlotBuildsEachScreenAndTheBadgeIsShared)
{
    TempHome home;
    FakeClock clock;
    {
        AppServices services(appServicesSetupFor(home, clock));
        const DesktopWorkspaceDeps deps = services.workspace();
        EXPECT_EQ(deps.thoughtsBadge, &services.thoughtsBadge());
        ASSERT_TRUE(deps.screens.has_value());
        ASSERT_TRUE(bool(deps.screens->sectionScreen));
        QWidget parent;
        auto* thoughts =
            qobject_cast<ThoughtsScreen*>(deps.screens->sectionScreen(DesktopNavKind::Thoughts, &parent));
        auto* stats =
            qobject_cast<StatsDashboardScreen*>(deps.screens->sectionScreen(DesktopNavKind::Stats, &parent));
        auto* bin =
            qobject_cast<RecycleBinScreen*>(deps.screens->sectionScreen(DesktopNavKind::RecycleBin, &parent));
        ASSERT_NE(thoughts, nullptr);
        ASSERT_NE(stats, nullptr);
        ASSERT_NE(bin, nullptr);
        EXPECT_EQ(deps.screens->sectionScreen(DesktopNavKind::All, &parent), nullptr);

        // Pushed, a screen carries the back arrow that its opener handles.
        int backs = 0;
        auto* pushed = qobject_cast<RecycleBinScreen*>(
            services.librarySectionScreen(DesktopNavKind::RecycleBin, &parent, [&backs] { ++backs; }));
        ASSERT_NE(pushed, nullptr);
        pushed->appBar()->backButton()->click();
        EXPECT_EQ(backs, 1);
        // The screens' first loads end before the services go.
        EXPECT_TRUE(waitFor(
            [&] { return pushed->loaded() && bin->loaded() && !stats->loading() && !thoughts->loading(); }));
        waitForPostedEvents();
    }
    waitForPostedEvents();
}
