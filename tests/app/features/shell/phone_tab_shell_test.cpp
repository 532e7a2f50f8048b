// The phone tab shell: three screens kept alive, tab switches and their log, the slots of the
// later tabs, the 我的 dot, and the app shell handing it the phone layout and its links.

#include "app/features/shell/app_shell.h"
#include "app/features/shell/phone/phone_tab_bar.h"
#include "app/ui/coming_soon_pane.h"
#include "tests/app/features/shell/phone_fixture.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class PhoneTabShellTest : public PhoneTest {
protected:
    // Sends a real mouse click to the middle of a tab, so the bar's own hit test takes part,
    // unlike with selectTab or showLibraryTab.
    void clickTab(int index)
    {
        QTest::mouseClick(shell_->tabBar(), Qt::LeftButton, {}, shell_->tabBar()->tabCentre(index));
        waitUntilQuiet();
    }
};

// The host's side of the link stream as the shell sees it.
class PhoneLinkSource : public lumora::IncomingLinkSource {
public:
    // An empty text stands for a start without a link, so links arrive later through the listener.
    QString launchLink() const override { return {}; }
    // Keeps the listener without owning it, so a test can deliver a link by calling it directly.
    void setListener(lumora::IncomingLinkListener* l) override { listener = l; }
    lumora::IncomingLinkListener* listener = nullptr;
};

} // namespace

TEST_F(PhoneTabShellTest, SwitchesTabsKeepingEveryScreenAndLogsOnlyRealSwitches)
{
    int collectionsSelected = 0;
    // Of the two later tabs just the collections slot gets a maker; the third is left unfilled,
    // which is why a ComingSoonPane is expected there.
    PhoneTabShellDeps deps{.library = libraryDeps(), .thoughtsBadge = &badge_};
    deps.collections.make = [](QWidget* parent) {
        return new QLabel(u"合集列表"_s, parent);
    };
    deps.collections.onSelected = [&collectionsSelected](QWidget*) {
        ++collectionsSelected;
    };
    makeShell(std::move(deps));
    // A QPointer turns null when its widget is destroyed, so the check after the switches can tell
    // whether the screens survived without touching freed memory.
    QPointer<QWidget> library = shell_->tabScreen(0);
    QPointer<QWidget> collections = shell_->tabScreen(1);

    clickTab(0);
    EXPECT_TRUE(behaviors("tab_switched").empty()) << "the current tab does nothing";
    clickTab(1);
    clickTab(2);
    clickTab(2);
    EXPECT_EQ(shell_->currentTab(), 2);
    EXPECT_EQ(collectionsSelected, 1);
    const auto switched = behaviors("tab_switched");
    // Four clicks leave two entries: the click on tab 0, already current, and the second one on
    // tab 2 add nothing. The size is asserted because the lines below index into the list.
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(switched[0]["input"]["index"], 1);
    EXPECT_EQ(switched[1]["input"]["index"], 2);
    EXPECT_TRUE(library && collections) << "every tab stays alive";
    EXPECT_FALSE(library->isVisible());
    // A tab nobody has built yet says so; it never shows made-up content.
    auto* mine = qobject_cast<ComingSoonPane*>(shell_->tabScreen(2));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->title(), u"我的"_s);
    EXPECT_TRUE(mine->isVisible());

    // Goes from tab 2 back to 0 in code, which must leave the log at its two entries.
    shell_->showLibraryTab();
    EXPECT_EQ(shell_->currentTab(), 0);
    EXPECT_EQ(behaviors("tab_switched").size(), 2u) << "a link's switch is not logged";
}

TEST_F(PhoneTabShellTest, TheMineDotFollowsTheThoughtsBadge)
{
    makeShell();
    EXPECT_FALSE(shell_->tabBar()->dotShown());
    badge_.setCount(2);
    EXPECT_TRUE(shell_->tabBar()->dotShown());
    badge_.setCount(0);
    EXPECT_FALSE(shell_->tabBar()->dotShown());
}

TEST_F(PhoneTabShellTest, TheAppShellShowsTheGuideInThePhoneLayoutAndItsLinksGoToTheLibraryTab)
{
    // The shell gets a plain pointer to this source, so it is declared ahead of the shell and
    // outlives it.
    PhoneLinkSource links;
    AppShellServices services;
    services.repository = &repository_;
    services.preferences = &preferences_;
    services.inbox = &inbox_;
    services.themes = &theme_;
    services.toast = &toast_;
    services.links = &links;
    // Reaching this maker fails the test; the null pointer is there to satisfy the return type.
    services.makeWorkspace = [](StartupReady*, DesktopLayoutMode, QWidget*) -> DesktopWorkspaceShell* {
        ADD_FAILURE() << "a phone-width window never builds the workspace";
        return nullptr;
    };
    services.makePhoneShell = [this](StartupReady* ready, QWidget* parent) {
        return new PhoneTabShell({.library = libraryDeps(), .thoughtsBadge = &badge_}, ready, parent);
    };
    bool badgeAttached = false;
    AppShellSeams seams;
    // With a co_return and no await this is a task that ends at once; the flag tells the test that
    // startup has come as far as attaching the badge.
    seams.attachThoughtsBadge = [&badgeAttached]() -> QCoro::Task<> {
        badgeAttached = true;
        co_return;
    };
    int addSheets = 0;
    // Counts the requests instead of opening a sheet, so no dialog has to be closed.
    seams.openAddSheet = [&addSheets](QWidget*, const AddSheetRequest&, std::function<void(const Article&)>) {
        ++addSheets;
    };
    auto shell = std::make_unique<AppShell>(std::move(services), std::move(seams), &window_);
    shell->setGeometry(0, 0, kWidth, kHeight);
    window_.show();
    shell->show();
    waitForPostedEvents();
    ASSERT_EQ(shell->layoutMode(), DesktopLayoutMode::CompactMobile);
    PhoneTabShell* phone = shell->phoneShell();
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(waitFor([&] { return badgeAttached; }, std::chrono::seconds(10)));
    LibraryScreenState& state = phone->library()->state();
    // Loading runs asynchronously. The list is read once it has loaded and no further load is
    // running, as it could still be empty before that.
    ASSERT_TRUE(
        waitFor([&] { return state.loaded() && state.loadsRunning() == 0; }, std::chrono::seconds(10)));
    EXPECT_FALSE(state.view().visible.isEmpty()) << "the first-run guide is listed";

    // Leaves the library tab first; otherwise the check for tab 0 would hold even if the link did
    // nothing.
    phone->selectTab(2);
    ASSERT_NE(links.listener, nullptr);
    links.listener->onIncomingLink(u"lumora://home"_s);
    ASSERT_TRUE(waitFor([&] { return phone->currentTab() == 0; }));
    phone->selectTab(1);
    links.listener->onIncomingLink(u"lumora://add"_s);
    ASSERT_TRUE(waitFor([&] { return addSheets == 1; }));
    EXPECT_EQ(phone->currentTab(), 0);
    // Lets any running load end before the shell is destroyed; the outcome of the wait is not
    // checked.
    waitFor([&] { return state.loadsRunning() == 0; });
    shell.reset();
}
