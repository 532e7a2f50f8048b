// The composition root over a test's home: the services it builds, what it hands the screens, and
// the way out, after which nothing runs into a service that is gone.

#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/cloud_sync_entry.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "app/app_services.h"
#include "app/content_app.h"
#include "app/core/app_shutdown.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_modal_shell.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"
#include "app/features/desktop/settings_hub/desktop_settings_pane_parts.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/sync/sync_history_screen.h"
#include "app/startup_sequence.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/app_services_setup.h"
#include "tests/app/features/inbox/fake_native_channels.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The article that the quitting test stars.
const QString kGuideId = u"lumora-guide"_s;

// Gives each test a home, a fake clock and a log. Every test makes its services as a local, so
// they end before the home and the clock of the fixture do, as the setup requires.
class AppServicesTest : public testing::Test, public LoggedTest {
protected:
    // The screen when LUMORA_TEST_SNAPSHOTS names a folder (under Xvfb), to look at by eye, once
    // the hub's opening animation has ended.
    const Screenshots snapshots_{std::chrono::milliseconds(500), "LUMORA_TEST_SNAPSHOTS"};

    // Two texts of one list look alike: the same font, colour and left edge.
    static void expectDrawnAlike(const QLabel* text, const QLabel* neighbour, const QWidget* list)
    {
        EXPECT_EQ(text->font(), neighbour->font()) << text->text().toStdString();
        EXPECT_EQ(text->styleSheet(), neighbour->styleSheet()) << text->text().toStdString();
        // Both positions are translated into the list's coordinates, because the labels sit in
        // different rows and their own x values cannot be compared. Both labels must lie inside
        // the list.
        EXPECT_EQ(text->mapTo(list, QPoint()).x(), neighbour->mapTo(list, QPoint()).x())
            << text->text().toStdString();
    }

    AppServicesTest() { startLog(clock_); }

    // The root's start-up chores end before its library goes, as they do before a quit.
    static void waitForStartUp(ContentApp& root)
    {
        // The shell is null until the root has built it, so it is tested before its readiness is
        // asked for.
        ASSERT_TRUE(waitFor([&root] { return root.shell() && root.shell()->startupReady()->isReady(); }, 20s,
                            "the shell's start-up wiring"));
    }

    TempHome home_;
    FakeClock clock_;
};

TEST_F(AppServicesTest, BuildingTheServicesOpensAndWritesNothing)
{
    AppServices services(appServicesSetupFor(home_, clock_));
    // The worker thread starts with the first statement, so null means that nobody has touched the
    // library yet.
    EXPECT_EQ(services.database().workerThread(), nullptr) << "the library opens at its first statement";
    // Reading defaults while building must not create the file; it appears with the first write.
    EXPECT_FALSE(QFile::exists(services.preferences().filePath()));
    // The setup names no window here. The quitting test gives one and expects the opposite.
    EXPECT_EQ(services.windowBootstrap(), nullptr) << "no host window, nothing to set up";
}

TEST_F(AppServicesTest, TheWorkspaceOpensTheRootsMembershipSheetCollectionFlowsAndHistoryFrame)
{
    AppServices services(appServicesSetupFor(home_, clock_));
    // A list of what the workspace needs, with the screens as an optional part that the root has
    // to fill.
    const DesktopWorkspaceDeps deps = services.workspace();
    ASSERT_TRUE(deps.screens.has_value());
    EXPECT_NE(deps.screens->collectionFlows, nullptr);
    QWidget window;
    window.resize(1280, 820);
    window.show();

    Article article;
    article.id = u"a"_s;
    // The task lasts as long as the sheet is open, so it is kept here and its end is checked after
    // the close. The sheet is built before the call returns, which is why it can be found without
    // waiting.
    QCoro::Task<> membership = deps.screens->editMembership(&window, article, [] {});
    auto* sheet = window.findChild<CollectionMembershipSheet*>();
    ASSERT_NE(sheet, nullptr);
    // The sheet reads the library first; it is closed only when that read has ended.
    ASSERT_TRUE(waitFor([&] { return sheet->loaded(); }));
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return membership.isReady(); }));

    // The sync bar's receipt opens the sync history screen in its frame.
    auto openShell = [&window] {
        DesktopModalShell* open = nullptr;
        waitFor([&] {
            for (DesktopModalShell* shell : window.findChildren<DesktopModalShell*>())
                if (!shell->closing())
                    open = shell;
            return open != nullptr;
        });
        // Stays null when the wait runs out, which the callers check.
        return open;
    };
    deps.screens->openSyncHistory(&window);
    DesktopModalShell* frame = openShell();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), u"同步历史与诊断日志"_s);
    // With the slot still empty, the frame must show the app's own history screen somewhere inside
    // its page.
    EXPECT_NE(frame->pages()->currentWidget()->findChild<SyncHistoryScreen*>(), nullptr);
    EXPECT_TRUE(
        waitFor([&] { return frame->frame()->size() == QSize(618, 678); }, 5s, "the frame's full size"));
    frame->closeFrame();

    // The slot is returned by reference, so it can be filled after the services were built. From
    // then on its page replaces the default screen.
    services.syncHistoryPage() = [] {
        auto* page = new QWidget;
        page->setObjectName(u"syncHistory"_s);
        return page;
    };
    // The dependencies are asked for again, since the ones taken above are older than the slot's
    // new content.
    services.workspace().screens->openSyncHistory(&window);
    frame = openShell();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pages()->currentWidget()->objectName(), u"syncHistory"_s);
    frame->closeFrame();
}

TEST_F(AppServicesTest, TheSidebarsSettingsOpenTheHubWhoseSlotsTheRootFills)
{
    AppServices services(appServicesSetupFor(home_, clock_));
    // Filled before the hub opens, so the about section finds this page when it is selected.
    services.settingsScreens().about = [] {
        auto* page = new QWidget;
        page->setObjectName(u"about"_s);
        return page;
    };
    QWidget window;
    window.resize(1280, 820);
    window.show();

    services.workspace().screens->openSettingsHub(&window);
    DesktopSettingsHub* hub = nullptr;
    // The hub is not there as soon as the call returns, so the predicate looks for it and keeps
    // what it finds.
    ASSERT_TRUE(waitFor([&] { return (hub = window.findChild<DesktopSettingsHub*>()) != nullptr; }));
    // Nothing was selected yet, so this is the section the hub starts with.
    EXPECT_EQ(hub->section(), DesktopSettingsSection::appearance);
    hub->selectSection(DesktopSettingsSection::about);
    ASSERT_TRUE(waitFor([&] { return hub->section() == DesktopSettingsSection::about; }));
    EXPECT_EQ(hub->pages()->currentWidget()->objectName(), u"about"_s);
    // The addresses are compared: it must be one object, so that filling it in one place also
    // fills the other.
    EXPECT_EQ(&services.syncHistoryPage(), &services.settingsScreens().syncHistory)
        << "the sync bar's frame and the settings share one sync history slot";
    hub->closeFrame();
    // The hub is still alive after closeFrame and is deleted later. The pointer turns null at that
    // moment, and the wait keeps the window and the services from going before it.
    QPointer<DesktopSettingsHub> closing = hub;
    EXPECT_TRUE(waitFor([&] { return closing.isNull(); }));
}

TEST_F(AppServicesTest, TheCloudPaneShowsTheStorageRowWhichOpensItsScreenInsideTheHub)
{
    AppServices services(appServicesSetupFor(home_, clock_));
    // Only the presence of the variable counts, whatever its value. It lets the same pictures be
    // taken in the night theme.
    if (qEnvironmentVariableIsSet("LUMORA_TEST_NIGHT"))
        services.themes().setTheme(PaperTheme::night);
    // The application object is shared by all tests of the program, so the theme is applied here
    // whatever an earlier test left behind.
    AppTheme::forPaperTheme(services.themes().current()).applyTo(*qApp);
    QWidget window;
    window.resize(1280, 820);
    window.show();
    services.workspace().screens->openSettingsHub(&window);
    DesktopSettingsHub* hub = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hub = window.findChild<DesktopSettingsHub*>()) != nullptr; }));
    hub->selectSection(DesktopSettingsSection::cloudSync);
    ASSERT_TRUE(waitFor([&] { return hub->section() == DesktopSettingsSection::cloudSync; }));
    DesktopCloudSyncPane* pane = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pane = hub->findChild<DesktopCloudSyncPane*>()) != nullptr; }));
    DesktopSettingsActionRow* row = pane->storageRow();
    auto* entry = row->findChild<CloudSyncEntry*>();
    ASSERT_NE(entry, nullptr);
    // The counter goes up when the row has read the credential. The texts below are those of a
    // home without cloud settings, so they are checked only after that first read.
    ASSERT_TRUE(waitFor([&] { return entry->loads() > 0; }));
    EXPECT_EQ(row->titleLabel()->text(), u"云盘配置"_s);
    EXPECT_EQ(row->subtitleLabel()->text(), u"配置你的 WebDAV / S3 网盘，开启云同步"_s);
    // The row comes from the account library and its neighbour from the app, yet they must look
    // like one list.
    expectDrawnAlike(row->titleLabel(), pane->historyRow()->titleLabel(), pane);

    snapshots_.ofScreen(u"settings_hub_cloud_row"_s, &window);
    row->activate();
    // The pane is the first page and the cloud settings the second. They open within the call, so
    // nothing is waited for.
    ASSERT_EQ(hub->pages()->depth(), 2);
    snapshots_.ofScreen(u"settings_hub_cloud_screen"_s, &window);
    auto* screen = qobject_cast<CloudSyncSettingsScreen*>(hub->pages()->currentWidget());
    ASSERT_NE(screen, nullptr);
    // The screen's own back arrow returns to the pane, whose row reads the credential again.
    const int loads = entry->loads();
    screen->backButton()->click();
    EXPECT_EQ(hub->pages()->depth(), 1);
    EXPECT_TRUE(
        waitFor([&] { return entry->loads() > loads; }, 5s, "the row's read after the screen closed"));
    hub->closeFrame();
    QPointer<DesktopSettingsHub> closing = hub;
    EXPECT_TRUE(waitFor([&] { return closing.isNull(); }));
}

TEST_F(AppServicesTest, ThePhoneSettingsDrawTheStorageRowLikeItsNeighboursAndItOpensOverTheTab)
{
    AppServices services(appServicesSetupFor(home_, clock_));
    if (qEnvironmentVariableIsSet("LUMORA_TEST_NIGHT"))
        services.themes().setTheme(PaperTheme::night);
    AppTheme::forPaperTheme(services.themes().current()).applyTo(*qApp);
    QWidget window;
    window.resize(390, 844);
    // The window owns the tab. It is declared after the services and therefore takes the tab down
    // before they go.
    auto* tab = new MineScreen(services.mineTab(), &window);
    // No layout manages the window, so the tab is given its size by hand.
    tab->resize(window.size());
    window.show();
    QToolButton* settingsButton = nullptr;
    // The button is known only by its tooltip; without a match the pointer stays null and the test
    // stops below.
    for (QToolButton* button : tab->appBar()->findChildren<QToolButton*>()) {
        if (button->toolTip() == u"设置"_s)
            settingsButton = button;
    }
    ASSERT_NE(settingsButton, nullptr);
    settingsButton->click();
    // The settings open within the click. topPage gives null when no page lies over the tab, and
    // the cast then gives null too.
    auto* page = qobject_cast<SettingsScreen*>(tab->topPage());
    ASSERT_NE(page, nullptr);
    SettingsTile* row = page->storageTile();
    auto* entry = row->findChild<CloudSyncEntry*>();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitFor([&] { return entry->loads() > 0; }));
    EXPECT_EQ(row->titleLabel()->text(), u"云盘配置"_s);
    EXPECT_EQ(row->subtitleLabel()->text(), u"配置你的 WebDAV / S3 网盘，开启云同步"_s);
    EXPECT_EQ(row->type(), TileType::navigation);
    // The row is measured against two neighbours, one for its title and another for its subtitle.
    expectDrawnAlike(row->titleLabel(), page->autoSyncTile()->titleLabel(), page);
    expectDrawnAlike(row->subtitleLabel(), page->aiTile()->subtitleLabel(), page);
    snapshots_.ofScreen(u"phone_settings_cloud_row"_s, &window);

    row->activate();
    auto* screen = qobject_cast<CloudSyncSettingsScreen*>(tab->topPage());
    ASSERT_NE(screen, nullptr) << "the cloud settings open over the tab";
    snapshots_.ofScreen(u"phone_settings_cloud_screen"_s, &window);
    const int loads = entry->loads();
    screen->backButton()->click();
    // Back must uncover the very page that was there, since its row is asked again below.
    EXPECT_EQ(tab->topPage(), page);
    EXPECT_TRUE(
        waitFor([&] { return entry->loads() > loads; }, 5s, "the row's read after the screen closed"));
    // The tab's own back still walks down its pages.
    tab->closeTopPage();
    // The settings were the last page over the tab, so none is left.
    EXPECT_EQ(tab->topPage(), nullptr);
    // Closing the settings reads the figures again; they are in before the services go.
    EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
}

TEST_F(AppServicesTest, ALinkSharedThroughTheHostsChannelIsSavedIntoTheLibrary)
{
    PendingUrlsChannel channel;
    // The link waits in the channel before the services exist, as when it was shared while the app
    // was not running.
    channel.pending = {u"https://example.com/shared-from-outside"_s};
    OneChannelRegistry channels(&channel);
    AppServicesSetup setup = appServicesSetupFor(home_, clock_);
    // The setup takes a pointer only. The channel and its registry are declared before the
    // services, so they are still there when the services end.
    setup.channels = &channels;
    AppServices services(std::move(setup));

    AccountContainerForTest account(services);
    // Held by a pointer so that the test can end it before the library is shut down.
    auto root = std::make_unique<ContentApp>(contentAppFor(services, account));
    std::optional<Article> saved;
    // An event is published for more than one phase of a save; the article is taken from the one
    // that reports the end. The listener is added before the event loop first runs in the wait
    // below, so it is there in time.
    services.saveBus().listen(root.get(), [&saved](const SaveEvent& event) {
        if (event.phase == SavePhase::Done)
            saved = event.article;
    });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }, 20s, "the shared link's save"));
    // The list holds every call that was made, so this also proves that the inbox asked just once.
    EXPECT_EQ(channel.calls, QStringList{u"takePending"_s}) << "the inbox asks the host's own channel";
    EXPECT_EQ(saved->url, u"https://example.com/shared-from-outside"_s);

    // The save can be done while other start-up work still runs. That work ends first, then the
    // root goes, and the library is closed last.
    waitForStartUp(*root);
    root.reset();
    AppShutdown::run(nullptr, services.database());
}

// The app's way out with a reader open and a library change just made: the window's screens go
// while every service is there, the accepted writes reach the file, and once the services are gone
// nothing of theirs is left to run (the sanitizer build shows any use after they went).
TEST_F(AppServicesTest, TheStartUpHasTheBackupListeningAndTodaysSnapshotGoingBeforeTheLaunch)
{
    // Shared, because the sequence passes the services to the launch as a weak pointer.
    const auto services = std::make_shared<AppServices>(appServicesSetupFor(home_, clock_));
    const QString folder = home_.path() + u"/backups"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder has to be known before the sequence runs, or today's snapshot has nowhere to go.
    services->preferences().setString(u"backup_dir_handle"_s, folder);
    services->preferences().setString(u"backup_dir_flavor"_s, u"path"_s);
    const auto snapshots = [&folder] {
        // The folder is read again at each call, so the lambda can be used for waiting as well as
        // for counting.
        return QDir(folder).entryList({u"lm_backup_*"_s}, QDir::Files);
    };

    QMainWindow window;
    int launches = 0;
    // The launch only records what it sees; the checks follow when the sequence has ended.
    bool changeReachedTheBackup = false;
    bool snapshotWrittenBeforeTheLaunchEnded = false;
    // The launch stands in for the account library; it looks at what the sequence started first.
    const AppLaunch launch = [&](TovaniAccountConfig config, std::weak_ptr<AppServices> root,
                                 QPointer<QMainWindow> host) -> QCoro::Task<> {
        ++launches;
        EXPECT_EQ(config.appId, u"1011"_s);
        EXPECT_EQ(root.lock(), services);
        EXPECT_EQ(host.data(), &window);
        // The launch is a plain function up to its return, so the sequence stays here until it is
        // done. The wait runs the event loop meanwhile, which lets a snapshot that was already
        // started reach its file. If it were started only after the launch, this would run out of
        // time.
        snapshotWrittenBeforeTheLaunchEnded = waitFor([&] { return !snapshots().isEmpty(); }, 10s);
        runTask(services->collections().createCollection(u"启动时"_s));
        // Creating the collection changes the library. A timer right after it means that the
        // backup was already listening; otherwise the change would have gone unnoticed.
        changeReachedTheBackup = services->backups().hasPendingTimer();
        // Called on the spot, this gives a task that has already ended. It captures nothing, as
        // the lambda object is gone when the task is looked at.
        return []() -> QCoro::Task<> {
            co_return;
        }();
    };
    runTask(runStartupSequence(services, &window, launch));

    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(snapshotWrittenBeforeTheLaunchEnded) << "today's snapshot starts before the launch";
    EXPECT_TRUE(changeReachedTheBackup) << "the backup listens to the library before the launch";
    // The new collection has only set a timer, so it adds no second file to today's snapshot.
    EXPECT_EQ(snapshots().size(), 1) << snapshots().join(u", "_s).toStdString();
    // The chores started without waiting end before the services go.
    EXPECT_TRUE(waitFor([&] { return !services->backups().isWriting(); }));
    waitForBackgroundWork();
}

TEST_F(AppServicesTest, QuittingTakesTheScreensDownFirstAndLeavesNothingRunningIntoTheServices)
{
    QMainWindow window;
    AppServicesSetup setup = appServicesSetupFor(home_, clock_);
    // With a window in the setup the services also build its bootstrap. The window is declared
    // first and outlives them.
    setup.window = &window;
    auto services = std::make_unique<AppServices>(std::move(setup));
    ASSERT_NE(services->windowBootstrap(), nullptr);

    auto account = std::make_unique<AccountContainerForTest>(*services);
    // A plain pointer, because the window takes ownership on the next line. It must not be used
    // once the shutdown has removed the central widget.
    auto* root = new ContentApp(contentAppFor(*services, *account));
    window.setCentralWidget(root);
    window.resize(1280, 820);
    window.show();
    waitForStartUp(*root);
    // The workspace opens the guide in the embedded reader, on a web view of the services' pool.
    ASSERT_TRUE(waitFor(
        [&window] {
            // The pane does not exist at first, so it is tested before its screen is asked.
            // Loading a page in a web view is slow, hence the long limit.
            const auto* pane = window.findChild<ReaderDesktopPane*>();
            return pane && !pane->screen()->isLoading();
        },
        60s, "the guide in the embedded reader"));
    // One reader is open, so the pool must have made one view and no spare.
    EXPECT_EQ(services->readerViews().createdCount(), 1);

    // Starring the guide schedules the agent push and the automatic sync on the services' clock.
    ASSERT_TRUE(runTask(services->articles().toggleStar(kGuideId)));
    // Without a running timer here, the zero at the end would prove nothing.
    EXPECT_GT(clock_.liveTimers(), 0);

    EXPECT_TRUE(AppShutdown::run(&window, services->database()));
    // The screens are gone while the services still exist, so their destructors could still use
    // them.
    EXPECT_EQ(window.centralWidget(), nullptr);
    EXPECT_EQ(window.findChild<ReaderDesktopPane*>(), nullptr);
    // As at the program's end: the account library lets go first, then the services go.
    account.reset();
    services.reset();

    EXPECT_EQ(clock_.liveTimers(), 0) << "every timer went with the service that started it";
    // A timer that was left behind would fire now and reach for a service that no longer exists.
    clock_.advance(1min);
    // processEvents alone does not carry out deleteLater calls made outside an event loop, so
    // those are sent first. What is still in the queue then runs with the services gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace
