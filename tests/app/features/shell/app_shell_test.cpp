#include "account/src/utils/preferences.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/shell/app_shell.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/desktop/snapshot_reads.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The host's side of the link stream as the shell sees it.
class FakeLinkSource : public lumora::IncomingLinkSource {
public:
    QString launchLink() const override { return launch; }
    void setListener(lumora::IncomingLinkListener* l) override { listener = l; }

    QString launch;
    lumora::IncomingLinkListener* listener = nullptr;
};

class AppShellTest : public RepositoryTest {
protected:
    AppShell* makeShell(AppShellSeams seams = {})
    {
        seams.applyWindowBrightness = [this](bool dark) {
            brightness_.push_back(dark);
        };
        // The badge attach ends the wiring: the fixture waits for it before the library goes.
        seams.attachThoughtsBadge = [this]() -> QCoro::Task<> {
            ++wiringsDone_;
            co_return;
        };
        ++shellsMade_;
        AppShellServices services;
        services.repository = &repository_;
        services.preferences = &preferences_;
        services.inbox = &inbox_;
        services.themes = &themes_;
        services.toast = &toast_;
        services.links = &links_;
        services.makeWorkspace = [this](StartupReady* ready, DesktopLayoutMode mode, QWidget* parent) {
            DesktopWorkspaceDeps deps;
            deps.repository = &repository_;
            deps.search = &search_;
            deps.recycleBin = &recycleBin_;
            deps.collections = &collections_;
            deps.annotationStore = &annotationStore_;
            deps.saveBus = &bus_;
            deps.theme = &themes_;
            deps.sync = &sync_;
            deps.clock = &clock_;
            deps.toast = [this](QWidget* context, const QString& text) {
                toast_.show(context, text);
            };
            deps.screens = DesktopWorkspaceScreens{};
            deps.loadSnapshot = reads_.counting([this](DesktopNavSection section) {
                return loadDesktopLibrarySnapshot(repository_, collections_, std::move(section));
            });
            return new DesktopWorkspaceShell(ready, mode, deps, parent);
        };
        shells_.push_back(std::make_unique<AppShell>(std::move(services), std::move(seams), &window_));
        return shells_.back().get();
    }
    // The wiring and the workspaces' reloads run on their own; they end before the library goes.
    void waitUntilQuiet()
    {
        waitFor([this] { return wiringsDone_ == shellsMade_; }, std::chrono::seconds(10),
                "the start-up wiring to end");
        // A reload's view is worked out on the pool, and what it hands back may start another.
        do {
            if (!waitFor([this] { return reads_.inFlight() == 0; }, std::chrono::seconds(10),
                         "the workspaces' library reads to end"))
                return;
            if (!waitForBackgroundWork())
                return;
        } while (reads_.inFlight() != 0);
    }
    void destroy(AppShell* shell)
    {
        waitUntilQuiet();
        std::erase_if(shells_, [shell](const auto& owned) { return owned.get() == shell; });
    }
    void TearDown() override
    {
        waitUntilQuiet();
        shells_.clear();
    }

    // Shows the shell at `width` inside a window, as the root holds it, and lets the first frame's
    // work run.
    void showAt(AppShell& shell, int width)
    {
        window_.resize(width, 700);
        shell.setGeometry(0, 0, width, 700);
        window_.show();
        shell.show();
        // The layout follows at once; the links start from the event loop.
        waitForPostedEvents();
    }
    static void resizeTo(AppShell& shell, int width)
    {
        shell.resize(width, 700);
        waitForPostedEvents();
    }
    size_t linkEvents() { return behaviors("scheme_link").size(); }
    // The shell also logs each layout it picks.
    static bool hasDebug(const std::string& message)
    {
        const std::vector<std::string> logged = messages("AppShell", "debug");
        return std::find(logged.begin(), logged.end(), message) != logged.end();
    }

    PaperThemeController themes_{preferences_};
    InboxService inbox_{repository_, clock_, nullptr};
    AppToast toast_{clock_};
    CloudBackendMakers cloudBackends_;
    ContentLifecycle lifecycle_{{.clock = clock_,
                                 .preferences = preferences_,
                                 .makers = cloudBackends_,
                                 .deviceIds = []() -> QCoro::Task<QString> {
                                     co_return u"shell-device"_s;
                                 }}};
    ContentLifecycleSyncGateway sync_{lifecycle_};
    FakeLinkSource links_;
    QWidget window_;
    std::vector<bool> brightness_;
    std::vector<std::unique_ptr<AppShell>> shells_;
    int shellsMade_ = 0;
    int wiringsDone_ = 0;
    SnapshotReads reads_;
};

TEST_F(AppShellTest, PicksTheLayoutByWidthAndKeepsOneWorkspaceAcrossTwoAndThreePanes)
{
    AppShell* shell = makeShell();
    EXPECT_EQ(shell->layoutMode(), std::nullopt) << "nothing is mounted before the first layout";
    showAt(*shell, 1280);
    ASSERT_EQ(shell->layoutMode(), DesktopLayoutMode::ThreePane);
    QPointer<DesktopWorkspaceShell> first = shell->workspace();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->layoutMode(), DesktopLayoutMode::ThreePane);

    struct Step {
        int width;
        DesktopLayoutMode mode;
    };
    for (const Step step :
         {Step{1100, DesktopLayoutMode::ThreePane}, Step{1099, DesktopLayoutMode::TwoPane},
          Step{760, DesktopLayoutMode::TwoPane}, Step{1100, DesktopLayoutMode::ThreePane}}) {
        resizeTo(*shell, step.width);
        EXPECT_EQ(shell->layoutMode(), step.mode) << step.width;
        EXPECT_EQ(shell->workspace(), first.data()) << step.width;
        EXPECT_EQ(first->layoutMode(), step.mode) << step.width;
        EXPECT_EQ(shell->compactView(), nullptr);
    }

    // Below 760 the phone layout takes over and the workspace goes; back up, a new one is built.
    resizeTo(*shell, 759);
    EXPECT_EQ(shell->layoutMode(), DesktopLayoutMode::CompactMobile);
    EXPECT_EQ(shell->workspace(), nullptr);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(shell->compactView(), nullptr);
    EXPECT_TRUE(shell->compactView()->isVisible());

    resizeTo(*shell, 760);
    ASSERT_NE(shell->workspace(), nullptr);
    EXPECT_EQ(shell->workspace()->layoutMode(), DesktopLayoutMode::TwoPane);
    EXPECT_EQ(shell->compactView(), nullptr);
    EXPECT_TRUE(shell->workspace()->isVisible());
}

TEST_F(AppShellTest, TheWorkspaceWaitsOnTheShellsStartupCompletion)
{
    AppShell* shell = makeShell();
    showAt(*shell, 1280);
    ASSERT_TRUE(waitFor([&] { return shell->startupReady()->isReady(); }));
    EXPECT_FALSE(runTask(repository_.list()).isEmpty()) << "the guide article is in before the screens load";
}

TEST_F(AppShellTest, CarriesOutTheLaunchLinkOnceAfterTheFirstFrame)
{
    links_.launch = u"lumora://unknown-command"_s;
    AppShell* shell = makeShell();
    EXPECT_EQ(links_.listener, nullptr) << "links wait for the first frame";
    showAt(*shell, 1280);
    ASSERT_TRUE(waitFor([&] { return linkEvents() == 1; }));
    EXPECT_NE(toast_.visibleToast(), nullptr);

    // Hidden and shown again, resized across layouts: the launch link stays handled.
    shell->hide();
    showAt(*shell, 700);
    resizeTo(*shell, 1280);
    EXPECT_EQ(linkEvents(), 1u);
}

TEST_F(AppShellTest, TakesLinksWhileRunningAndLogsWhatIsNoLink)
{
    AppShell* shell = makeShell();
    showAt(*shell, 1280);
    ASSERT_TRUE(waitFor([&] { return links_.listener != nullptr; }));
    EXPECT_EQ(linkEvents(), 0u) << "no launch link";

    links_.listener->onIncomingLink(u"lumora://search?keyword=x"_s);
    links_.listener->onIncomingLink(u"lumora://home"_s);
    ASSERT_TRUE(waitFor([&] { return linkEvents() == 2; }));
    EXPECT_EQ(behaviors("scheme_link")[0]["input"]["command"], "SchemeSearch");

    links_.listener->onIncomingLinkError(u"not a lumora link"_s);
    EXPECT_EQ(messages("AppShell", "error"), std::vector<std::string>{"scheme link stream"});

    destroy(shell);
    EXPECT_EQ(links_.listener, nullptr) << "a shell that goes away stops listening";
}

TEST_F(AppShellTest, AnAddLinkGoesToTheAddSheetAndIsNeverSavedUnseen)
{
    std::vector<AddSheetRequest> requests;
    AppShellSeams seams;
    seams.openAddSheet = [&requests](QWidget*, const AddSheetRequest& request,
                                     std::function<void(const Article&)>) {
        requests.push_back(request);
    };
    AppShell* shell = makeShell(std::move(seams));
    showAt(*shell, 1280);
    ASSERT_TRUE(waitFor([&] { return links_.listener != nullptr; }));

    links_.listener->onIncomingLink(u"lumora://add?url=https%3A%2F%2Fexample.com%2Fpost&open=1"_s);
    ASSERT_TRUE(waitFor([&] { return !requests.empty(); }));
    EXPECT_EQ(requests.front(), (AddSheetRequest{u"https://example.com/post"_s, true}));
    ASSERT_TRUE(waitFor([&] { return shell->startupReady()->isReady(); }));
    for (const Article& article : runTask(repository_.list()))
        EXPECT_NE(article.url, u"https://example.com/post"_s);
}

TEST_F(AppShellTest, WithoutItsScreensALinkIsShownAndLoggedNotDropped)
{
    AppShell* shell = makeShell();
    showAt(*shell, 700); // phone layout: no workspace to search in
    ASSERT_TRUE(waitFor([&] { return links_.listener != nullptr; }));

    links_.listener->onIncomingLink(u"lumora://search?keyword=x"_s);
    ASSERT_TRUE(waitFor([&] { return !messages("AppShell", "warn").empty(); }));
    EXPECT_EQ(messages("AppShell", "warn").front(), "scheme link not served in this layout yet: search");
    EXPECT_NE(toast_.visibleToast(), nullptr);

    links_.listener->onIncomingLink(u"lumora://add?url=https%3A%2F%2Fexample.com%2Fpost"_s);
    EXPECT_TRUE(
        waitFor([&] { return hasDebug("add link waiting for the add sheet: https://example.com/post"); }));
}

TEST_F(AppShellTest, AnAddLinkWithAPasswordAndATokenLeavesNeitherInTheLog)
{
    AppShell* shell = makeShell();
    showAt(*shell, 1280);
    ASSERT_TRUE(waitFor([&] { return links_.listener != nullptr; }));

    const QString page = u"https://alice-x:hunter2pw@news.example.com/p?token=tok5ecret&a=1"_s;
    links_.listener->onIncomingLink(u"lumora://add?url="_s +
                                    QString::fromLatin1(QUrl::toPercentEncoding(page)));
    ASSERT_TRUE(waitFor(
        [&] { return hasDebug("add link waiting for the add sheet: https://news.example.com/p?a=1"); }));

    const QString logged = logFileText();
    EXPECT_TRUE(logged.contains(u"add link waiting for the add sheet: https://news.example.com/p?a=1"_s))
        << logged.toStdString();
    for (const QString& secret : {u"hunter2pw"_s, u"tok5ecret"_s, u"alice-x"_s})
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
}

TEST_F(AppShellTest, PhoneLayoutSearchGoesToTheSearchScreen)
{
    std::vector<QString> searches;
    AppShellSeams seams;
    seams.openArticleSearch = [&searches](QWidget*, const QString& keyword) {
        searches.push_back(keyword);
    };
    AppShell* shell = makeShell(std::move(seams));
    showAt(*shell, 700);
    ASSERT_TRUE(waitFor([&] { return links_.listener != nullptr; }));
    links_.listener->onIncomingLink(u"lumora://search?keyword=%E7%B2%BE%E8%AF%BB"_s);
    ASSERT_TRUE(waitFor([&] { return !searches.empty(); }));
    EXPECT_EQ(searches.front(), u"精读"_s);
}

TEST_F(AppShellTest, KeepsTheWindowBrightnessWithThePaperTheme)
{
    themes_.setTheme(PaperTheme::sageGreen);
    makeShell();
    EXPECT_EQ(brightness_, std::vector<bool>{false}) << "once at creation";
    themes_.setTheme(PaperTheme::night);
    themes_.setTheme(PaperTheme::warmPaper);
    EXPECT_EQ(brightness_, (std::vector<bool>{false, true, false}));
}

} // namespace
