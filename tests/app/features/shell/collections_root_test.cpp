// The composition root fills the phone shell's "合集" slot: the tab over the app's services, a
// reload each time the tab is chosen, and the chosen style kept over a restart.

#include "account/src/ui/vask_sheet_host.h"
#include "app/app_services.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collections/collection_cover_sheet.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "app/features/shell/phone/collections/collections_list_screen.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The collections tab the root's slot makes, in a window of phone width.
struct RootCollectionsTab {
    // Members are set up in declaration order, so the deps are ready before the window is shown
    // and the slot is called. A gtest fatal assertion can't stand in a constructor, so a failed
    // make is left as a null screen for each test to assert on.
    explicit RootCollectionsTab(AppServices& services)
        : deps(services.phoneShell())
    {
        window.resize(390, 844);
        window.show();
        screen = qobject_cast<CollectionsListScreen*>(deps.collections.make(&window));
        // The window is given no layout, so the screen has to be sized by hand to fill it.
        if (screen)
            screen->resize(390, 844);
    }
    // The screen goes first and the posted events run next, while the window and the deps still
    // exist; members are destroyed only after this body. Deleting a null screen does nothing.
    ~RootCollectionsTab()
    {
        delete screen;
        waitForPostedEvents();
    }
    // Gives false when the wait runs out, so callers must assert on it before reading the list.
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
    // Home and clock stand outside both blocks because the second set of services starts over what
    // the first one left in the home.
    TempHome home;
    FakeClock clock;
    {
        AppServices services(appServicesSetupFor(home, clock));
        // Declared after the services, so the tab is gone before they are.
        RootCollectionsTab tab(services);
        ASSERT_NE(tab.screen, nullptr);
        ASSERT_TRUE(bool(tab.deps.collections.onSelected));
        ASSERT_TRUE(tab.quiet());
        // The list is counted only once it is quiet, and the check below is relative: with 2
        // collections before, it waits for 3.
        const qsizetype before = tab.screen->collections()->size();

        runTask(services.collections().createCollection(u"新合集"_s));
        // The collection was made through the service, so the test plays the shell's part and
        // calls the hook itself with the screen.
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
        // Nothing is created in this block, so the cards come from what the home kept.
        EXPECT_FALSE(tab.screen->gridCards().isEmpty());
    }
    waitForPostedEvents();
}

// A card opens the collection's page over the window; the list reloads once the page is gone. The
// cover entry opens the one cover picker.
TEST(CollectionsTabRootTest, ACollectionOpensItsPageAndItsCoverPicker)
{
    TempHome home;
    FakeClock clock;
    AppServices services(appServicesSetupFor(home, clock));
    // Made before the tab, so the first load can already find it.
    const Collection made = runTask(services.collections().createCollection(u"要打开的合集"_s));
    RootCollectionsTab tab(services);
    ASSERT_NE(tab.screen, nullptr);
    ASSERT_TRUE(tab.quiet());

    tab.screen->openDetail(made.id);
    CollectionDetailScreen* page = nullptr;
    // The page is looked up among the window's descendants, and the pointer is set inside the wait
    // itself.
    ASSERT_TRUE(waitFor([&] { return (page = tab.window.findChild<CollectionDetailScreen*>()) != nullptr; }));
    EXPECT_EQ(page->collectionId(), made.id);
    ASSERT_TRUE(waitFor([&] { return page->detail().has_value(); }));
    // The list was loaded under the old name, so finding the new one below shows it was refreshed
    // after this point. The page pointer must not be used once the page has gone.
    runTask(services.collections().renameCollection(made.id, u"改过名的合集"_s, QString()));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tab.window.findChild<CollectionDetailScreen*>() == nullptr; }));
    ASSERT_TRUE(waitFor([&] {
        const auto& shown = tab.screen->collections();
        return shown && std::any_of(shown->cbegin(), shown->cend(), [](const CollectionOverview& overview) {
                   return overview.collection.name == u"改过名的合集"_s;
               });
    }));

    // Which collection comes first doesn't matter here; the wait above has shown that the list
    // isn't empty.
    tab.screen->setCollectionCover(tab.screen->collections()->front());
    CollectionCoverSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The cast gives null for a sheet of another type, so the wait ends only when the cover
        // picker itself is on top.
        return (sheet = qobject_cast<CollectionCoverSheet*>(VaskSheetHost::topmost(&tab.window))) != nullptr;
    }));
    sheet->close();
    waitForPostedEvents();
}
