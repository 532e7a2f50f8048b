// The desktop settings hub: its size, sections and page stacks, Escape, pages that refuse to be
// left, its own three panes and the account entry; with LUMORA_SCREENSHOT_DIR set, pictures of
// the three panes and the phone settings page in warm paper and night.

#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/ai/ai_service.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/desktop/settings_hub/desktop_settings_rail.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/temporary_cache.h"
#include "app/ui/app_toast.h"
#include "app/ui/coming_soon_pane.h"
#include "app/ui/page_leave_guard.h"
#include "app/ui/paper_theme_swatches.h"
#include "app/ui/toggle_switch.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The expected sizes fit one rule: the window less 48 px across and 84 px down, then held between
// 520 and 860 wide and between 440 and 640 high. For example, 840 x 600 gives 792 x 516, and 900 x
// 400 gives 852 x 440 because 316 is raised to the least height.
TEST(DesktopSettingsHubSizeTest, AtMost860By640AndNeverNarrowerThan520)
{
    const struct {
        // The 500 px window is the case where the least width wins over the window: 452 is raised
        // to 520, so the hub comes out wider than what holds it.
        QSize window;
        QSize hub;
    } cases[] = {{{1280, 820}, {860, 640}},
                 {{840, 600}, {792, 516}},
                 {{500, 900}, {520, 640}},
                 {{2400, 1600}, {860, 640}},
                 {{900, 400}, {852, 440}}};
    for (const auto& c : cases)
        EXPECT_EQ(desktopSettingsHubSize(c.window), c.hub) << c.window.width() << "x" << c.window.height();
}

namespace {

// A page that asks before it goes, answering what the test set.
class GuardedPage : public QLabel, public PageLeaveGuard {
public:
    // The page keeps the pointer, not the value, so a test can change the answer while the page is
    // already open. The bool has to live as long as the page can still be asked.
    explicit GuardedPage(bool* allow)
        : QLabel(u"guarded"_s)
        , allow_(allow)
    {
        setObjectName(u"guarded"_s);
    }
    QCoro::Task<bool> mayLeave() override
    {
        // Counted before the answer is given, so a refused attempt still leaves a trace the test
        // can wait for.
        ++asked;
        co_return *allow_;
    }
    int asked = 0;

private:
    bool* allow_;
};

// Holds real controllers over a temporary home and an in-memory secure store, so the tests touch
// no user settings. Members are destroyed in reverse order: the window, with a hub still inside
// it, goes before the services that hub was given pointers to. Keep window_ below them.
class SettingsHubTest : public testing::Test {
protected:
    SettingsHubTest()
    {
        // Tests write files here, and QFile does not create missing folders.
        QDir().mkpath(cacheFolder_);
        window_.resize(1280, 820);
        window_.show();
    }

    // Built anew for every open(), so a test that fills a slot in screens_ must do so before it
    // opens the hub. With no sessions given, the rail shows its signed-out entry.
    DesktopSettingsHubServices services()
    {
        return {.theme = &theme_,
                .settings = &settings_,
                .ai = &ai_,
                .toast = &toast_,
                .sessions = nullptr,
                .screens = screens_,
                .cacheFolder = [this] {
                    return cacheFolder_;
                }};
    }
    // Opens the hub and waits until it has grown to its full size.
    QCoro::Task<> open()
    {
        // A QCoro task runs at once up to its first suspension, which is why the hub can be looked
        // up on the next line. The caller keeps the task, since its becoming ready is how the
        // tests see that the hub has closed.
        QCoro::Task<> showing = showDesktopSettingsHub(&window_, services());
        hub_ = window_.findChild<DesktopSettingsHub*>();
        EXPECT_NE(hub_, nullptr);
        // The frame carries a graphics effect while it is opening; its removal marks the end.
        // EXPECT is used here because the ASSERT macros cannot return from a function that has a
        // result.
        EXPECT_TRUE(waitFor([&] { return hub_->frame()->graphicsEffect() == nullptr; }));
        return showing;
    }
    void escape()
    {
        // The key goes to the focused widget, as a real one would, and reaches the hub only if the
        // widgets on the way up leave it unhandled. With nothing focused it goes to the hub
        // directly.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hub_.data(),
                        Qt::Key_Escape);
    }
    // Only clicks the entry. The switch may finish later, as the page in front can be asked first,
    // so callers wait for the new section or pane before using it.
    void choose(DesktopSettingsSection section)
    {
        QWidget* entry = hub_->rail()->entry(section);
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    }
    template <typename Pane>
    Pane* pane() const
    {
        // Index 0 is the root of the section, beneath anything pushed on it. The cast gives null
        // while another type of pane is there, which lets tests use this as a wait condition. The
        // stack is fetched again on every call because switching sections replaces it.
        return qobject_cast<Pane*>(hub_->pages()->widget(0));
    }

    TempHome home_;
    QString cacheFolder_ = home_.path() + u"/tmp/lumora-test"_s;
    Preferences preferences_{home_.path() + u"/config/lumora.conf"_s};
    PaperThemeController theme_{preferences_};
    InMemorySecureStore secure_;
    SettingsController settings_{preferences_, secure_};
    QNetworkAccessManager network_;
    AiService ai_{network_};
    FakeClock clock_;
    AppToast toast_{clock_};
    SettingsScreens screens_;
    QWidget window_;
    // Turns null when the hub is deleted, so a test can wait for the deletion without holding a
    // dangling pointer.
    QPointer<DesktopSettingsHub> hub_;
};

} // namespace

TEST_F(SettingsHubTest, ItOpensCentredOnAppearanceWithTheRailAndCloses)
{
    auto showing = open();
    // In a 1280 x 820 window the 860 x 640 hub starts at (210, 90), from (1280 - 860) / 2 and (820
    // - 640) / 2. The border takes 1 px on every side, leaving 858 x 638 at (211, 91).
    EXPECT_EQ(hub_->frame()->geometry(), QRect(211, 91, 858, 638)) << "860 × 640 inside its 1 px border";
    EXPECT_EQ(hub_->section(), DesktopSettingsSection::appearance);
    EXPECT_NE(pane<DesktopAppearancePane>(), nullptr);
    EXPECT_EQ(hub_->rail()->width(), DesktopSettingsRail::kWidth);
    EXPECT_EQ(hub_->closeButton()->toolTip(), u"关闭 (Esc)"_s);
    EXPECT_EQ(hub_->closeButton()->objectName(), u"desktop_settings_close_button"_s);
    EXPECT_EQ(hub_->accessibleName(), u"关闭设置中心"_s);
    EXPECT_TRUE(hub_->hasFocus() || hub_->isAncestorOf(QApplication::focusWidget()));

    // An open hub must follow its window: 840 x 600 gives 792 x 516, less the border 790 x 514.
    window_.resize(840, 600);
    EXPECT_EQ(hub_->frame()->size(), QSize(790, 514));

    hub_->closeButton()->click();
    // Closing shows in two stages, waited for separately: the task becomes ready, and the widget
    // itself is deleted.
    ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));
    EXPECT_TRUE(waitFor([&] { return hub_.isNull(); }));
}

TEST_F(SettingsHubTest, EscapeOnAPagePushedInAPaneReturnsToThePaneAndASecondEscapeCloses)
{
    screens_.syncHistory = [] {
        auto* page = new QLabel(u"history"_s);
        page->setObjectName(u"history"_s);
        return page;
    };
    auto showing = open();
    choose(DesktopSettingsSection::cloudSync);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopCloudSyncPane>() != nullptr; }));
    pane<DesktopCloudSyncPane>()->historyRow()->activate();
    // Checked without waiting, so activating the row has to push the page before it returns.
    ASSERT_EQ(hub_->pages()->depth(), 2);
    EXPECT_EQ(hub_->pages()->currentWidget()->objectName(), u"history"_s);

    escape();
    ASSERT_TRUE(waitFor([&] { return hub_->pages()->depth() == 1; }));
    // The first Escape must be used up by the pop; if it also reached the hub, the hub would be
    // closing by now.
    EXPECT_FALSE(hub_->closing());
    escape();
    EXPECT_TRUE(waitFor([&] { return showing.isReady(); }));
}

TEST_F(SettingsHubTest, ChoosingTheSelectedEntryPopsToItsRootAndAnotherStartsAfresh)
{
    auto showing = open();
    choose(DesktopSettingsSection::aiAndAgent);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopAiAgentPane>() != nullptr; }));
    pane<DesktopAiAgentPane>()->agentRow()->activate();
    ASSERT_EQ(hub_->pages()->depth(), 2);
    auto* later = qobject_cast<ComingSoonPane*>(hub_->pages()->currentWidget());
    ASSERT_NE(later, nullptr) << "an empty slot pushes the \"即将推出\" pane";
    EXPECT_EQ(later->title(), u"AI Agent 接入"_s);

    // Choosing the section already shown pops the pushed page and keeps the stack, whereas the
    // switch away and back further down builds a new one.
    choose(DesktopSettingsSection::aiAndAgent);
    ASSERT_TRUE(waitFor([&] { return hub_->pages()->depth() == 1; }));

    pane<DesktopAiAgentPane>()->agentRow()->activate();
    // A guarded pointer to the old stack, taken while a page is pushed on it, so its deletion can
    // be observed after the switch.
    QPointer<DesktopPageStack> before = hub_->pages();
    choose(DesktopSettingsSection::appearance);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopAppearancePane>() != nullptr; }));
    choose(DesktopSettingsSection::aiAndAgent);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopAiAgentPane>() != nullptr; }));
    EXPECT_EQ(hub_->pages()->depth(), 1);
    EXPECT_TRUE(waitFor([&] { return before.isNull(); })) << "the old pane goes with what was opened in it";
    hub_->closeFrame();
}

TEST_F(SettingsHubTest, EveryLaterSectionShowsItsComingSoonPaneAndAFilledSlotItsScreen)
{
    // Only this slot is filled; the sections in the table below keep empty slots and so fall back
    // to the placeholder pane.
    screens_.about = [] {
        auto* page = new QLabel(u"about"_s);
        page->setObjectName(u"about"_s);
        return page;
    };
    auto showing = open();
    const struct {
        DesktopSettingsSection section;
        QString title;
    } later[] = {{DesktopSettingsSection::exportBackup, u"导出与备份"_s},
                 {DesktopSettingsSection::feedback, u"意见反馈"_s},
                 {DesktopSettingsSection::account, u"账户"_s}};
    for (const auto& c : later) {
        choose(c.section);
        // The root widget is read only after the section has changed, or the check could look at
        // the previous pane.
        ASSERT_TRUE(waitFor([&] { return hub_->section() == c.section; }));
        auto* pane = qobject_cast<ComingSoonPane*>(hub_->pages()->widget(0));
        ASSERT_NE(pane, nullptr) << c.title.toStdString();
        EXPECT_EQ(pane->title(), c.title);
    }
    choose(DesktopSettingsSection::about);
    ASSERT_TRUE(waitFor([&] { return hub_->section() == DesktopSettingsSection::about; }));
    EXPECT_EQ(hub_->pages()->widget(0)->objectName(), u"about"_s);
    hub_->closeFrame();
}

TEST_F(SettingsHubTest, APageThatRefusesToBeLeftHoldsBackEscapeSwitchingAndClosing)
{
    bool allow = false;
    QPointer<GuardedPage> guarded;
    // The slot hands over a new page and keeps a guarded pointer to it, which also tells the test
    // when the section has been built.
    screens_.exportData = [&] {
        guarded = new GuardedPage(&allow);
        return guarded.data();
    };
    auto showing = open();
    choose(DesktopSettingsSection::exportBackup);
    ASSERT_TRUE(waitFor([&] { return !guarded.isNull(); }));

    // Four ways out are tried in turn: Escape, another entry, the close button and a click outside
    // the frame. Waiting for the exact count after every attempt keeps them from overlapping and
    // shows that one attempt asks once.
    escape();
    ASSERT_TRUE(waitFor([&] { return guarded->asked == 1; }));
    choose(DesktopSettingsSection::appearance);
    ASSERT_TRUE(waitFor([&] { return guarded->asked == 2; }));
    hub_->closeButton()->click();
    ASSERT_TRUE(waitFor([&] { return guarded->asked == 3; }));
    // The point (20, 20) is within the hub widget but outside its frame, which starts at (211,
    // 91), so this is a click on the surrounding area.
    QTest::mouseClick(hub_, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return guarded->asked == 4; }));
    // Lets queued work run first, so that a switch or close wrongly begun after a refusal would
    // show in the two checks below.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(hub_->closing());
    EXPECT_EQ(hub_->section(), DesktopSettingsSection::exportBackup);

    // The open page reads this through its pointer, so the same page now lets the user go.
    allow = true;
    choose(DesktopSettingsSection::appearance);
    ASSERT_TRUE(waitFor([&] { return hub_->section() == DesktopSettingsSection::appearance; }));
    hub_->closeButton()->click();
    EXPECT_TRUE(waitFor([&] { return showing.isReady(); }));
}

TEST_F(SettingsHubTest, TheAppearancePaneMeasuresTheCacheAndASwatchRecoloursAtOnce)
{
    QFile file(cacheFolder_ + u"/page.html"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2048 bytes is 2 x 1024, hence the "2.0 KB" expected below. The file is written before the
    // hub opens, so that the pane's measurement finds it.
    file.write(QByteArray(2048, 'x'));
    file.close();
    auto showing = open();
    DesktopAppearancePane* appearance = pane<DesktopAppearancePane>();
    ASSERT_TRUE(waitFor([&] { return appearance->sizeLabel()->text() == u"2.0 KB"_s; }));
    EXPECT_EQ(appearance->themeLabel()->text(), paperThemeData(PaperTheme::warmPaper).label);

    auto* picker = appearance->findChild<PaperThemePickerRow*>();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->swatch(PaperTheme::night), Qt::LeftButton);
    // No waiting from here on: the controller, the label and the pane's own background must all
    // have changed by the time the click returns.
    EXPECT_EQ(theme_.current(), PaperTheme::night);
    EXPECT_EQ(appearance->themeLabel()->text(), paperThemeData(PaperTheme::night).label);
    EXPECT_EQ(appearance->viewport()->palette().color(QPalette::Window),
              paperThemeData(PaperTheme::night).page);
    hub_->closeFrame();
}

TEST_F(SettingsHubTest, TheCloudSyncSwitchStoresAndFollowsTheSetting)
{
    auto showing = open();
    choose(DesktopSettingsSection::cloudSync);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopCloudSyncPane>() != nullptr; }));
    DesktopCloudSyncPane* sync = pane<DesktopCloudSyncPane>();
    // With fresh preferences automatic sync starts switched on, so activating the row turns it
    // off.
    ASSERT_TRUE(sync->autoSyncSwitch()->isChecked());

    sync->autoSyncRow()->activate();
    EXPECT_FALSE(settings_.state().autoSync);
    EXPECT_FALSE(sync->autoSyncSwitch()->isChecked());
    // The state and the switch change at once, but the stored value is waited for because it may
    // be written later.
    ASSERT_TRUE(
        waitFor([&] { return preferences_.getBool(AppSettings::kAutoSyncKey) == std::optional(false); }));

    // Goes through the controller and not the row, so the switch can only move by listening to the
    // settings.
    runTask(settings_.setAutoSync(true));
    EXPECT_TRUE(sync->autoSyncSwitch()->isChecked()) << "a change made elsewhere moves the switch";
    hub_->closeFrame();
}

TEST_F(SettingsHubTest, TheAiRowReadsUnconfiguredUntilAKeyIsSaved)
{
    auto showing = open();
    choose(DesktopSettingsSection::aiAndAgent);
    ASSERT_TRUE(waitFor([&] { return pane<DesktopAiAgentPane>() != nullptr; }));
    DesktopAiAgentPane* ai = pane<DesktopAiAgentPane>();
    EXPECT_EQ(ai->aiStatus()->text(), u"未配置"_s);
    EXPECT_EQ(ai->aiRow()->subtitleLabel()->text(),
              u"未配置（内置 DeepSeek / Kimi / Claude 预设，或自定义 Key）"_s);

    // Once the save has run, the open pane must already show the model name and the last four
    // characters of the key, without being reopened.
    runTask(settings_.setAiConfig(u"sk-live-987654"_s, {}, u"kimi-k2"_s, AiProtocol::openaiCompatible,
                                  /*testPassed=*/true));
    EXPECT_EQ(ai->aiStatus()->text(), u"已配置"_s);
    EXPECT_EQ(ai->aiRow()->subtitleLabel()->text(), u"已接入：kimi-k2 (...7654)"_s);
    hub_->closeFrame();
}

TEST_F(SettingsHubTest, TheAccountEntryShowsTheInitialSquareAndInvitesToSignIn)
{
    auto showing = open();
    QWidget* avatar = hub_->rail()->avatar();
    EXPECT_EQ(avatar->objectName(), u"desktopSettingsInitialSquare"_s);
    EXPECT_EQ(avatar->size(), QSize(30, 30));
    EXPECT_EQ(hub_->rail()->entry(DesktopSettingsSection::account)->objectName(),
              u"desktop_settings_rail_account"_s);
    EXPECT_EQ(hub_->rail()->accountName()->text(), u"登录 / 注册"_s);
    hub_->closeFrame();
}

// Pictures for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder, of the
// whole X screen (run under xvfb-run with the xcb platform).
TEST_F(SettingsHubTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(400));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    QFile file(cacheFolder_ + u"/page.html"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This makes 3,445,728 bytes, about 3.3 times 1,048,576, so the picture shows a cache well
    // beyond the kilobyte range.
    file.write(QByteArray(3 * 1048576 + 300000, 'x'));
    file.close();
    runTask(settings_.setAiConfig(u"sk-live-987654"_s, {}, u"deepseek-chat"_s, AiProtocol::openaiCompatible,
                                  /*testPassed=*/true));
    // The pictures take in the whole screen, so the window is put in its corner.
    window_.move(0, 0);
    window_.setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(&window_, WidgetRole::page);
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        // Both the controller and the application-wide look are set before the hub opens, so every
        // picture in this round uses one theme.
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        auto showing = open();
        // Without this wait the picture could catch the pane before the cache size is known.
        ASSERT_TRUE(waitFor([&] { return !pane<DesktopAppearancePane>()->cache().measuring(); }));
        shots.ofScreen(u"settings-hub-appearance-"_s + name);
        choose(DesktopSettingsSection::cloudSync);
        shots.ofScreen(u"settings-hub-cloud-sync-"_s + name);
        choose(DesktopSettingsSection::aiAndAgent);
        shots.ofScreen(u"settings-hub-ai-agent-"_s + name);
        choose(DesktopSettingsSection::exportBackup);
        shots.ofScreen(u"settings-hub-later-"_s + name);
        hub_->closeFrame();
        // The hub must be gone before the phone page is shown and before the next round opens
        // another one.
        ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));

        // Local to the loop, so the phone window and its settings screen are destroyed before the
        // next theme.
        QWidget phone;
        phone.resize(390, 844);
        phone.move(0, 0);
        auto* screen = new SettingsScreen({.theme = &theme_,
                                           .settings = &settings_,
                                           .ai = &ai_,
                                           .toast = &toast_,
                                           .screens = {},
                                           .cacheFolder = [this] { return cacheFolder_; },
                                           .onBack =
                                               [] {
                                               }},
                                          &phone);
        // The phone window has no layout, so the screen has to be given its size by hand.
        screen->resize(phone.size());
        phone.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&phone));
        ASSERT_TRUE(waitFor([&] { return !screen->cache().measuring(); }));
        shots.ofScreen(u"settings-phone-"_s + name);
    }
}
