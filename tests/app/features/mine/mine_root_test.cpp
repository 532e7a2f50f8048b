// The composition root fills the phone shell's "我的" slot: the tab over the app's services, its
// pages the app's own screens, and a refresh each time the tab is chosen.

#include "app/app_services.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/mine/recall_screen.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Builds the services over a temporary home and takes the tab from them the way the phone shell
// would, through the slot's two functions. It then opens three pages by their tiles and checks the
// type of each. Every load is awaited before the next step, so no page or tab is closed in the
// middle of reading, and teardown runs from the tab to the services to the home.
TEST(MineTabRootTest, TheMineSlotBuildsTheTabWithTheAppsScreens)
{
    TempHome home;
    FakeClock clock;
    {
        AppServices services(appServicesSetupFor(home, clock));
        const PhoneTabShellDeps deps = services.phoneShell();
        ASSERT_TRUE(bool(deps.mine.make));
        ASSERT_TRUE(bool(deps.mine.onSelected));
        QWidget window;
        window.resize(390, 844);
        auto* mine = qobject_cast<MineScreen*>(deps.mine.make(&window));
        ASSERT_NE(mine, nullptr);
        mine->resize(390, 844);
        window.show();
        ASSERT_TRUE(waitFor([&] { return !mine->loading(); }));
        // Counted after the first load has settled, so a rise comes from the selection below.
        const int before = mine->refreshes();
        deps.mine.onSelected(mine);
        EXPECT_GT(mine->refreshes(), before);
        ASSERT_TRUE(waitFor([&] { return !mine->loading(); }));

        // The page is read straight after the tap, so a tile has to push its page within the call.
        auto opens = [&](const QString& tile) {
            mine->tile(tile)->activate();
            return mine->topPage();
        };
        QWidget* page = opens(u"思考"_s);
        EXPECT_NE(qobject_cast<ThoughtsScreen*>(page), nullptr);
        ASSERT_TRUE(waitFor([&] { return !static_cast<ThoughtsScreen*>(page)->loading(); }));
        mine->closeTopPage();
        page = opens(u"回收站"_s);
        EXPECT_NE(qobject_cast<RecycleBinScreen*>(page), nullptr);
        ASSERT_TRUE(waitFor([&] { return static_cast<RecycleBinScreen*>(page)->loaded(); }));
        mine->closeTopPage();
        page = opens(u"随机回顾"_s);
        EXPECT_NE(qobject_cast<RecallScreen*>(page), nullptr);
        ASSERT_TRUE(waitFor([&] { return !static_cast<RecallScreen*>(page)->loading(); }));
        mine->closeTopPage();
        EXPECT_TRUE(waitFor([&] { return !mine->loading(); }));
        // Deleted by hand so that events it leaves behind are handled while the services are still
        // alive.
        delete mine;
        waitForPostedEvents();
    }
    // Takes care of what the services themselves posted on their way out, with the home still in
    // place.
    waitForPostedEvents();
}
