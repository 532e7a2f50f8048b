// The account pane and the rail's avatar of the settings hub, as the root fills them, with the
// account library launched against the fake account server.

#include "account/src/config/lumora_account_config.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/avatar/avatar_crop_page.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/screens/account_info_screen.h"
#include "account/src/ui/screens/account_screen.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/login_screen.h"
#include "account/src/ui/screens/nickname_sheet.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/tovani_account.h"
#include "app/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"
#include "app/features/desktop/settings_hub/desktop_settings_rail.h"
#include "tests/app/app_services_setup.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/fake_account_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Launches the account library over the app's services for every test and takes it down again
// afterwards. The tests open the hub when they need it and then follow one account through the
// pane, the rail and the sheets. The services are declared before the window, so the window is
// destroyed first.
class AccountSettingsTest : public testing::Test, public LoggedTest {
protected:
    AccountSettingsTest()
    {
        startLog(clock_);
        AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
        // The sign-in further down uses this same address and password, and expects this nickname
        // on the card.
        server_.addUser("reader@lumora.test", "secret-42", "读者");
        AppServicesSetup setup = appServicesSetupFor(home_, clock_);
        setup.accountServerUrl = server_.baseUrl();
        services_ = std::make_unique<AppServices>(std::move(setup));
        TovaniLaunchOptions options;
        // The hook reaches the services through the fixture, so services_ has to be filled before
        // the launch below calls it.
        options.overrides = [this](ProviderContainer& container) {
            services_->provideTo(container);
        };
        runTask(runTovaniApp(
            lumoraAccountConfig(u"1.0.0"_s, u"1"_s), services_->lifecycle(), &window_,
            [] { return new QLabel(u"首页"_s); }, std::move(options)));
        window_.resize(1180, 780);
        window_.show();
        // A constructor cannot use ASSERT, which returns from the function, so failures here are
        // only recorded.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // The session is loaded in the background. Waiting for it means that a test starts from a
        // known state, signed out, and not from one that is still loading.
        EXPECT_TRUE(waitFor([&] { return sessions().state().hasData(); }));
    }

    ~AccountSettingsTest() override
    {
        // A test that never opened the hub leaves this null; then the wait below ends at once.
        if (hub_)
            hub_->closeFrame();
        waitFor([&] { return hub_.isNull(); });
        AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
        // takeCentralWidget hands the widget over to the caller, who must delete it. It goes
        // before the reset, so that its widgets are gone when the library's container is.
        delete window_.takeCentralWidget();
        TovaniAccount::resetForTesting();
    }

    // The container exists only between the launch and the reset, so it is looked up at each call
    // and not kept.
    SessionNotifier& sessions() { return TovaniAccount::container()->read(sessionProvider); }
    AvatarStore& avatars() { return TovaniAccount::container()->read(avatarStoreProvider); }

    void openAccountPane()
    {
        services_->workspace().screens->openSettingsHub(window_.centralWidget());
        // The predicate stores what it finds, so hub_ is set when the wait succeeds. Being a
        // QPointer, it turns null by itself when the hub is deleted.
        ASSERT_TRUE(waitFor([&] { return (hub_ = window_.findChild<DesktopSettingsHub*>()) != nullptr; }));
        // The hub counts as fully open once its frame carries no graphics effect, and only then is
        // it clicked or pictured.
        ASSERT_TRUE(waitFor([&] { return hub_->frame()->graphicsEffect() == nullptr; }));
        hub_->selectSection(DesktopSettingsSection::account);
        ASSERT_TRUE(waitFor([&] { return hub_->section() == DesktopSettingsSection::account; }));
        // The account section is itself a stack of pages. The account screen lies at its bottom,
        // and sign-in, details and crop pages open over it.
        pane_ = qobject_cast<TovaniPageStack*>(hub_->pages()->currentWidget());
        ASSERT_NE(pane_, nullptr);
        screen_ = qobject_cast<AccountScreen*>(pane_->widget(0));
        ASSERT_NE(screen_, nullptr);
    }

    // Without a position the click lands in the middle of the button, as a user's would.
    static void press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Gives null when the slot holds another kind of widget. The hub must be open.
    TovaniAvatar* railAvatar() const { return qobject_cast<TovaniAvatar*>(hub_->rail()->avatar()); }

    QAbstractButton* sheetButton(const QString& text) const
    {
        // Only the topmost sheet is searched, so a button with the same text on the page below is
        // never taken for it.
        VaskSheetOverlay* sheet = VaskSheetOverlay::topmost(&window_);
        if (sheet == nullptr)
            return nullptr;
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
            // The text must match exactly, and a button that is hidden does not count.
            if (button->text() == text && button->isVisible())
                return button;
        }
        return nullptr;
    }

    QString barText() const
    {
        const VaskMessageBar* bar = VaskMessageBar::current(&window_);
        // No bar and a bar without text both give an empty string, so waiting for a certain text
        // works before the bar exists.
        return bar ? bar->text() : QString();
    }

    // The screen in warm paper and in night, when LUMORA_SCREENSHOT_DIR names a folder.
    void shootBoth(const QString& name)
    {
        // Starts from warm paper, which the fixture has applied, and goes back to it at the end,
        // so the steps after a picture run in the same theme as those before.
        shots_.ofScreen(name + u"-warm"_s, &window_);
        AppTheme::forPaperTheme(PaperTheme::night).applyTo(*qApp);
        services_->themes().setTheme(PaperTheme::night);
        shots_.ofScreen(name + u"-night"_s, &window_);
        AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
        services_->themes().setTheme(PaperTheme::warmPaper);
    }

    TempHome home_;
    FakeClock clock_;
    FakeAccountServer server_;
    std::unique_ptr<AppServices> services_;
    QMainWindow window_;
    QPointer<DesktopSettingsHub> hub_;
    // Both belong to the hub's widgets and are good only while the hub is open. openAccountPane
    // sets them.
    TovaniPageStack* pane_ = nullptr;
    AccountScreen* screen_ = nullptr;
    // A sheet's opening animation announces no end to wait for.
    Screenshots shots_{350ms};
};

TEST_F(AccountSettingsTest, TheRootTagsContentSyncWithTheLaunchedAccountLibrarysDeviceId)
{
    // The id comes from the library's own storage, so the tag is compared with what the launch
    // really used.
    const QString deviceId = runTask(TovaniAccount::container()->read(sessionStorageProvider).getDeviceId());
    EXPECT_EQ(services_->lifecycle().deviceTag(), contentDeviceTag(deviceId));
    // The first check alone would also pass if both sides fell back to the bare platform name;
    // this one rules that out.
    EXPECT_NE(services_->lifecycle().deviceTag(), u"linux"_s) << "the id was there at the start hook";
}

// One account goes through its whole life here, and the steps build on each other: the details
// page opened after the sign-in is used for the nickname, the crop, the picture and the sign-out.
TEST_F(AccountSettingsTest, TheAccountPaneAndTheRailFollowSignInNicknameAvatarAndSignOut)
{
    openAccountPane();
    EXPECT_TRUE(screen_->cardTexts().contains(u"未登录"_s));
    ASSERT_NE(screen_->loginButton(), nullptr);
    ASSERT_NE(railAvatar(), nullptr) << "the rail shows the avatar slot's";
    // isHidden tells only whether the widget itself was hidden, whatever its parents do, so the
    // answer does not depend on what is on screen.
    EXPECT_FALSE(railAvatar()->fallback()->isHidden()) << "without a picture, the accent square";
    EXPECT_EQ(railAvatar()->size(), QSize(30, 30));
    shootBoth(u"app-account-signed-out"_s);

    press(screen_->loginButton());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<LoginScreen*>(pane_->currentWidget()) != nullptr; }))
        << "the sign-in opens in the pane";
    // The sign-in goes through the session and not through the form's fields, and the page is then
    // closed by hand.
    runTask(sessions().login(u"reader@lumora.test"_s, u"secret-42"_s));
    TovaniPageHost::close(pane_->currentWidget());
    // While signed out the card has no avatar, so its arrival shows that the card was built again
    // for the account.
    ASSERT_TRUE(waitFor([&] { return screen_->avatar() != nullptr; }));
    EXPECT_TRUE(waitFor([&] {
        // The whole list is compared: the nickname, then the address, and no other text, such as
        // the signed-out label.
        return screen_->cardTexts() == QStringList{u"读者"_s, u"reader@lumora.test"_s};
    })) << screen_->cardTexts().join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return hub_->rail()->accountName()->text() == u"读者"_s; }));
    shootBoth(u"app-account-signed-in"_s);

    press(screen_->detailsButton());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<AccountInfoScreen*>(pane_->currentWidget()) != nullptr; }));
    auto* details = qobject_cast<AccountInfoScreen*>(pane_->currentWidget());
    shootBoth(u"app-account-details"_s);
    press(details->nicknameRow());
    NicknameSheetBody* body = nullptr;
    // The sheet lies over the window and is not one of the pane's pages, so it is searched from
    // the window.
    ASSERT_TRUE(waitFor([&] { return (body = window_.findChild<NicknameSheetBody*>()) != nullptr; }));
    body->input()->setText(u"夜读者"_s);
    press(body->saveButton());
    // The message marks the end of the save, which has to go to the server and back first.
    ASSERT_TRUE(waitFor([&] { return barText() == u"昵称已更新"_s; }));
    // The rail and the card follow the saved name (each through its own queued change).
    EXPECT_TRUE(waitFor([&] { return hub_->rail()->accountName()->text() == u"夜读者"_s; }));
    EXPECT_TRUE(waitFor([&] { return screen_->cardTexts().value(0) == u"夜读者"_s; }));

    // The crop page opens in the pane, over the details.
    const QString photo = QDir(home_.makeFolder(u"pictures"_s)).filePath(u"photo.png"_s);
    // The photo is wider than it is high, so it does not already have the shape of a square
    // avatar.
    QImage wide(1600, 900, QImage::Format_RGB32);
    wide.fill(QColor(0xD0, 0x90, 0x40));
    ASSERT_TRUE(wide.save(photo));
    auto* crop = new AvatarCropPage(avatars(), photo);
    TovaniPageHost::open(details, crop);
    // The photo is read in the background; a picture taken earlier could show an empty page.
    ASSERT_TRUE(waitFor([&] { return crop->isLoaded(); }));
    shootBoth(u"app-account-crop"_s);
    press(crop->cancelButton());
    // Cancelling has to uncover the same details page, whose pointer is used again below.
    ASSERT_TRUE(waitFor([&] { return pane_->currentWidget() == details; }));

    // A picture in the store shows in the rail, the card and the details alike.
    const QString picture = avatars().newOutputFile();
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x90, 0x60));
    ASSERT_TRUE(image.save(picture));
    avatars().save(picture);
    // The three avatars follow one store, so a single save must reach them all without any page
    // being opened again.
    for (TovaniAvatar* avatar : {railAvatar(), screen_->avatar(), details->avatar()})
        EXPECT_TRUE(waitFor([&] { return avatar->showsPicture(); }));
    EXPECT_TRUE(waitFor([&] { return railAvatar()->fallback()->isHidden(); }));
    shootBoth(u"app-account-details-picture"_s);
    avatars().clear();
    // The picture has to go and the accent square has to return; both are asked in one predicate,
    // so a moment with only one of them true does not pass.
    EXPECT_TRUE(
        waitFor([&] { return !railAvatar()->showsPicture() && !railAvatar()->fallback()->isHidden(); }));

    // This button only asks. The sign-out itself starts with the button in the sheet, which is why
    // the sheet is awaited first.
    press(details->logoutButton());
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"退出"_s) != nullptr; }));
    press(sheetButton(u"退出"_s));
    // The details page must close by itself, since it has no account left to show.
    ASSERT_TRUE(waitFor([&] { return pane_->currentWidget() == screen_; }));
    EXPECT_TRUE(waitFor([&] { return barText() == u"已退出登录"_s; }));
    EXPECT_TRUE(waitFor([&] { return screen_->cardTexts().contains(u"未登录"_s); }));
    // Without an account the rail shows an invitation to sign in where the nickname was.
    EXPECT_TRUE(waitFor([&] { return hub_->rail()->accountName()->text() == u"登录 / 注册"_s; }));
}

} // namespace
