// The composition root fills the phone shell's "合集" slot: the tab over the app's services, a
// reload each time the tab is chosen, and the chosen style kept over a restart.

#include "app/app_services.h"
#include "app/features/library/article_repository.h"
#include "app/features/shell/phone/collections/collections_list_screen.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The collections tab the root's slot makes, in a window of phone width.
struct RootCollectionsTab {
    explicit RootCollectionsTab(AppServices& services)
        : deps(services.phoneShell())
    {
        window.resize(390, 844);
        window.show();
        screen = qobject_cast<CollectionsListScreen*>(deps.collections.make(&window));
        if (screen)
            screen->resize(390, 844);
    }
    ~RootCollectionsTab()
    {
        delete screen;
        waitForPostedEvents();
    }
    bool quiet() const
    {
        return waitFor([&] { return !screen->loading() && screen->loadsRunning() == 0; });
    }

    PhoneTabShellDeps deps;
    QWidget window;
    CollectionsListScreen* screen = nullptr;
};

} // namespace

TEST(CollectionsTabRootTest, TheSlotBuildsTheTabThatReloadsWhenChosenAndKeepsItsStyle)
{
    TempHome home;
    FakeClock clock;
    {
        AppServices services(appServicesSetupFor(home, clock));
        RootCollectionsTab tab(services);
        ASSERT_NE(tab.screen, nullptr);
        ASSERT_TRUE(bool(tab.deps.collections.onSelected));
        ASSERT_TRUE(tab.quiet());
        const qsizetype before = tab.screen->collections()->size();

        runTask(services.articles().createCollection(u"新合集"_s));
        tab.deps.collections.onSelected(tab.screen);
        ASSERT_TRUE(waitFor([&] { return tab.screen->collections()->size() == before + 1; }));
        tab.screen->setViewStyle(CollectionViewStyle::grid);
    }
    waitForPostedEvents();
    {
        AppServices restarted(appServicesSetupFor(home, clock));
        RootCollectionsTab tab(restarted);
        ASSERT_NE(tab.screen, nullptr);
        ASSERT_TRUE(tab.quiet());
        EXPECT_EQ(tab.screen->viewStyle(), CollectionViewStyle::grid) << "双列画廊 sticks after a restart";
        EXPECT_FALSE(tab.screen->gridCards().isEmpty());
    }
    waitForPostedEvents();
}
