/*
 * Checks the agent access screen from the outside: which cards it shows for a given credential,
 * what its copy and push buttons do, and how the automatic sync switch is kept. The fixture joins
 * the screen to a ContentCloudSync whose backends write to in-memory storage, so uploads can be
 * inspected. A test sets credential_ first and then calls open(), which returns once loading is
 * over. Time comes from the fixture's clock, so message timeouts and scheduled pushes are reached
 * by advancing it.
 */
#include "app/features/agent/agent_access_screen.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/toggle_switch.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/app/features/agent/agent_fixture.h"
#include "tests/app/features/agent/held_in_memory_backend.h"
#include "tests/support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AgentAccessScreenTest : public AgentLibraryTest {
protected:
    AgentAccessScreenTest()
    {
        // Each backend made here shares storage_, so files and the count of backends made add up
        // across pushes.
        makers_.setMaker(CloudTransportKind::WebDav,
                         [this] { return std::make_unique<InMemoryCloudBackend>(storage_); });
        makers_.setMaker(CloudTransportKind::BaiduPan,
                         [this] { return std::make_unique<HeldInMemoryBackend>(storage_, true); });
    }

    // The credential must be set before this call, because the screen chooses its cards while
    // loading. The wait lets the caller check the visible state straight away.
    std::unique_ptr<AgentAccessScreen> open()
    {
        auto screen = std::make_unique<AgentAccessScreen>(
            AgentAccessScreenServices{.theme = &app_.themes(),
                                      .cloudSync = &sync_,
                                      .preferences = &app_.preferences(),
                                      .clock = &clock_,
                                      .currentCredential = [this] {
                                          // Reads the fixture's field when the screen asks for it,
                                          // not when the services are put together.
                                          return answerCredential(credential_);
                                      }});
        screen->resize(640, 900);
        screen->show();
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    static CloudCredential webdav()
    {
        return CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/dav/"},
                                                 {"username", "reader"},
                                                 {"password", "pw-SECRET"},
                                                 {"workDir", "/读书/"}});
    }

    // The tests keep a share of this storage, so uploaded files stay readable after a backend is
    // gone.
    std::shared_ptr<InMemoryCloudStorage> storage_ = std::make_shared<InMemoryCloudStorage>();
    CloudBackendMakers makers_;
    // Empty until a test sets it, which stands for having no storage at all.
    std::optional<CloudCredential> credential_;
    // Declared last because its initializer uses makers_ and its callback reads credential_; it is
    // therefore also destroyed before them.
    ContentCloudSync sync_{pushServices(makers_, [this] { return credential_; })};
};

} // namespace

TEST_F(AgentAccessScreenTest, WithoutAStorageItAsksForTheCloudSyncFirst)
{
    // Has a server address but no username or password, so a partly filled storage counts as not
    // configured.
    credential_ = CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/"}});
    const auto screen = open();
    EXPECT_TRUE(screen->notConfiguredCard()->isVisible());
    EXPECT_FALSE(screen->blockedCard()->isVisible());
    EXPECT_FALSE(screen->promptBlock()->isVisible());
    EXPECT_FALSE(screen->pushButton()->isVisible());
    // Automatic sync is on when nothing has been stored yet.
    EXPECT_TRUE(screen->autoSyncSwitch()->isChecked());
    EXPECT_EQ(screen->lastSyncText(), QString());
    EXPECT_EQ(behaviours("agent_page_open"), 1);
}

TEST_F(AgentAccessScreenTest, ABaiduStorageIsBlockedButItsPushButtonStillUploads)
{
    credential_ = CloudCredential(u"baidu"_s, Json{{"accessToken", "a"}, {"refreshToken", "r"}});
    const auto screen = open();
    EXPECT_TRUE(screen->blockedCard()->isVisible());
    bool reasonShown = false;
    // The sentence may be in any label of the card, so all of them are searched for its opening
    // words.
    for (const QLabel* label : screen->blockedCard()->findChildren<QLabel*>())
        reasonShown |= label->text().startsWith(u"百度网盘的授权令牌由 App 内托管"_s);
    EXPECT_TRUE(reasonShown);
    EXPECT_FALSE(screen->notConfiguredCard()->isVisible());
    // A blocked storage has no prompt at all, not even a masked one.
    EXPECT_EQ(screen->promptShown(), QString());
    ASSERT_TRUE(screen->pushButton()->isVisible());

    screen->pushButton()->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isPushing(); }));
    EXPECT_EQ(screen->messageText(), u"已把最新文章快照推到云盘"_s);
    // The upload really reached the storage, under the default work folder, since this credential
    // names none.
    EXPECT_TRUE(storage_->files.contains(u"TvContent/content-snapshot.json"_s));
}

TEST_F(AgentAccessScreenTest, TheCopiedPromptIsWholeWhileTheScreenMasksTheSecret)
{
    credential_ = webdav();
    const auto screen = open();
    ASSERT_TRUE(screen->promptBlock()->isVisible());
    EXPECT_FALSE(screen->notConfiguredCard()->isVisible());
    EXPECT_TRUE(screen->pushButton()->isVisible());
    const QString shown = screen->promptShown();
    // The credential's work folder is /读书/, and the command shows it without its outer slashes.
    EXPECT_TRUE(shown.contains(u"  --root-dir '读书' \\\n"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"pw-SECRET"_s));

    screen->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // Compared with the builder's output in its default mode, which includes the secret, so the
    // clipboard can't be filled from the masked text on screen.
    EXPECT_EQ(copied, *ContentCloudCliPath().buildPrompt(AgentCloudInfo::of(*credential_)));
    EXPECT_TRUE(copied.contains(u"  --password 'pw-SECRET' \\\n"_s));
    EXPECT_EQ(screen->messageText(), u"已复制，去粘贴给你的 AI Agent"_s);
    EXPECT_FALSE(screen->messageIsError());
    EXPECT_EQ(behaviours("agent_prompt_copy"), 1);
    // The message lasts 4000 ms: it is still there at 3999 and gone one millisecond later.
    clock_.advance(3999ms);
    EXPECT_FALSE(screen->messageText().isEmpty());
    clock_.advance(1ms);
    EXPECT_EQ(screen->messageText(), QString());
}

TEST_F(AgentAccessScreenTest, APushShowsItsOutcomeAndTheLastSyncLineAtOnce)
{
    credential_ = webdav();
    const auto screen = open();
    EXPECT_EQ(screen->lastSyncText(), QString());

    screen->pushButton()->click();
    // Checked right after the click, before any wait, so the button must already be disabled when
    // the click handler returns. That keeps a second click from starting another push.
    EXPECT_TRUE(screen->isPushing());
    EXPECT_FALSE(screen->pushButton()->isEnabled());
    EXPECT_EQ(screen->pushButton()->text(), u"正在推送…"_s);
    // Waits for both, because the end of the push and the new last sync line need not arrive
    // together.
    ASSERT_TRUE(waitFor([&] { return !screen->isPushing() && !screen->lastSyncText().isEmpty(); }));
    EXPECT_EQ(screen->messageText(), u"已把最新文章快照推到云盘"_s);
    // Taken before the clock moves on, and used again after the failed push. The expected text is
    // built in local time, so the test holds in whatever time zone it runs.
    const QDateTime local = clock_.now().toLocalTime();
    EXPECT_EQ(screen->lastSyncText(), u"上次同步：%1 月 %2 日 %3"_s.arg(local.date().month())
                                          .arg(local.date().day())
                                          .arg(local.toString(u"HH:mm"_s)));
    EXPECT_TRUE(screen->pushButton()->isEnabled());
    EXPECT_EQ(screen->pushButton()->text(), u"立即推送快照"_s);

    // A failure is told in Chinese on the error colour, and the last push time stays.
    storage_->writable = false;
    // Two hours later a rewritten sync time would read differently, so the comparison below can
    // tell it from the old one.
    clock_.advance(2h);
    screen->pushButton()->click();
    // The failed push must also end the pushing state, or the button would stay blocked.
    ASSERT_TRUE(waitFor([&] { return !screen->isPushing(); }));
    EXPECT_TRUE(screen->messageText().startsWith(u"推送失败：云盘请求失败（HTTP 403）"_s))
        << screen->messageText().toStdString();
    EXPECT_TRUE(screen->messageIsError());
    EXPECT_EQ(screen->lastSyncText(), u"上次同步：%1 月 %2 日 %3"_s.arg(local.date().month())
                                          .arg(local.date().day())
                                          .arg(local.toString(u"HH:mm"_s)));
}

TEST_F(AgentAccessScreenTest, TheSwitchIsStoredAndStopsAutomaticPushesOnly)
{
    credential_ = webdav();
    {
        const auto screen = open();
        // The screen closes at the end of this scope, so the next one has to get the switch's
        // position from the store.
        screen->autoSyncSwitch()->click();
        EXPECT_FALSE(screen->autoSyncSwitch()->isChecked());
    }
    EXPECT_FALSE(sync_.config().load());
    const auto again = open();
    EXPECT_FALSE(again->autoSyncSwitch()->isChecked());

    // Asks for an automatic push and then moves past its delay. Waiting for background work gives
    // a wrongly started push the chance to show itself before the count is checked.
    sync_.schedulePush();
    clock_.advance(3s);
    ASSERT_TRUE(waitForBackgroundWork());
    // Not one backend was made, so the push was stopped before it reached the storage.
    EXPECT_EQ(storage_->backendsMade, 0);
    again->pushButton()->click();
    ASSERT_TRUE(waitFor([&] { return !again->isPushing(); }));
    // The manual push ignores the switch and accounts for the single backend.
    EXPECT_EQ(storage_->backendsMade, 1);
}

// The settings hub's slot opens the screen in its page stack, and its back arrow leaves it.
TEST_F(AgentLibraryTest, TheRootFillsTheSettingsSlotWithTheScreen)
{
    // The stack starts with one page at its root, so its depth returns to 1 when the screen is
    // left.
    DesktopPageStack pages(new QWidget);
    // The slot is a callable that may be empty, so it is checked before being called.
    ASSERT_TRUE(bool(app_.settingsScreens().agentAccess));
    auto* screen = qobject_cast<AgentAccessScreen*>(app_.settingsScreens().agentAccess());
    ASSERT_NE(screen, nullptr);
    pages.push(screen);
    // Before the account library runs there is no credential.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    // The stack itself is never shown, so isVisible() would be false for any card; isHidden()
    // tells whether this card was hidden explicitly.
    EXPECT_FALSE(screen->notConfiguredCard()->isHidden());
    screen->findChild<ScreenAppBar*>()->backButton()->click();
    EXPECT_EQ(pages.depth(), 1);
    waitForPostedEvents();
}
