// The composition root builds a collection's page over the app's services: its reader is the
// app's, and the app's library announcing rows a sync run pulled closes the page of a collection
// that went away.

#include "app/app_services.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CollectionDetailRootTest, ThePageFollowsTheRowsTheAppsSyncRunsPull)
{
    TempHome home;
    FakeClock clock;
    {
        AppServices services(appServicesSetupFor(home, clock));
        const CollectionDetailScreenDeps deps = services.collectionDetail();
        EXPECT_TRUE(bool(deps.openReader));
        const Collection collection = runTask(services.collections().createCollection(u"同步"_s));
        QWidget window;
        window.resize(390, 844);
        int closes = 0;
        auto* page = new CollectionDetailScreen(deps, collection.id, {}, &window);
        QObject::connect(page, &CollectionDetailScreen::closeRequested, [&closes] { ++closes; });
        window.show();
        ASSERT_TRUE(waitFor([&] { return page->detail().has_value(); }));

        runTask(services.collections().deleteCollection(collection.id));
        services.articles().store().notifyDataChanged({.pulledBySync = true});
        EXPECT_TRUE(waitFor([&] { return closes == 1; }));
        delete page;
        waitForPostedEvents();
    }
    waitForPostedEvents();
}
