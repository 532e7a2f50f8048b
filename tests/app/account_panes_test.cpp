// The settings hub's "关于Lumora" and "意见反馈" sections show the account library's about and
// feedback pages, built by the root over the launched library, talking to the account server the
// root was given. With LUMORA_SCREENSHOT_DIR set, pictures of both panes in warm paper and night.

#include "account/src/config/lumora_account_config.h"
#include "account/src/ui/screens/about_screen.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/feedback_screen.h"
#include "account/src/ui/screens/legal_text_page.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/tovani_account.h"
#include "app/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"
#include "app/features/desktop/settings_hub/desktop_settings_rail.h"
#include "tests/app/app_services_setup.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/fake_account_server.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The app's hooks are not what this test looks at.
class QuietLifecycle : public TovaniLifecycle {
public:
    // Each hook is a coroutine that ends at once, so a launch that awaits it goes straight on.
    QCoro::Task<> onAppStart() override { co_return; }
    QCoro::Task<> onHomeReady() override { co_return; }
    QCoro::Task<> onLoginSuccess(AccountSession, QString) override { co_return; }
    QCoro::Task<> onLogout() override { co_return; }
    void onCloudCredentialApplied(CloudCredential) override {}
    QCoro::Task<> onCloudCredentialCleared() override { co_return; }
};

// Holds what the launched library borrows: the lifecycle, the server and the window. The window is
// declared after them, so it is destroyed first, together with the widgets in it.
class AccountPanesTest : public testing::Test, public LoggedTest {
protected:
    AccountPanesTest() { startLog(clock_); }
    // The library's state is global, so it is reset here while the members it was given still
    // exist. This also covers a test that an ASSERT ends before its own shutDown call.
    ~AccountPanesTest() override { TovaniAccount::resetForTesting(); }

    TempHome home_;
    FakeClock clock_;
    FakeAccountServer server_;
    QuietLifecycle lifecycle_;
    QMainWindow window_;
    Screenshots shots_{400ms};
};

TEST_F(AccountPanesTest, TheHubShowsTheAboutAndFeedbackPagesOfTheLaunchedLibrary)
{
    // The braces make an array with one entry. The entry becomes an object because each of its
    // parts is a pair that begins with a string. It is set before the launch, so it is ready
    // whenever the page asks.
    server_.setOtherApps(nlohmann::ordered_json::array({{{"name", "Tovani 记账"},
                                                         {"icon", ""},
                                                         {"link", "https://apps.tovani.test/ledger"},
                                                         {"desc", "三秒记一笔"}}}));
    AppServicesSetup setup = appServicesSetupFor(home_, clock_);
    // The default setup points at an address where nothing listens; this test needs answers.
    setup.accountServerUrl = server_.baseUrl();
    AppServices services(std::move(setup));
    TovaniLaunchOptions launch;
    // The library's container gets the app's own services through this hook, so both sides work on
    // the same objects. The services are captured by reference and have to be there when the
    // launch calls it.
    launch.overrides = [&services](ProviderContainer& container) {
        services.provideTo(container);
    };
    // A plain label stands in for the app's home page. Once the launch is done the window has a
    // central widget, which the hub needs as its parent below.
    runTask(runTovaniApp(
        lumoraAccountConfig(u"0.1.0"_s, u"1"_s), lifecycle_, &window_, [] { return new QLabel(u"首页"_s); },
        std::move(launch)));
    window_.resize(1200, 780);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));

    // The second round also shows that the hub can be opened again after it was closed.
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        // The application's look and the theme held by the services are set separately, so both
        // change before the hub is built.
        AppTheme::forPaperTheme(theme).applyTo(*qApp);
        services.themes().setTheme(theme);
        const QString suffix = theme == PaperTheme::night ? u"night"_s : u"warm"_s;
        // The task stays pending as long as the hub is open, so it is kept and only run to its end
        // after the close request. Waiting for it here would never return.
        QCoro::Task<> showing = showDesktopSettingsHub(window_.centralWidget(), services.settingsHub());
        // The coroutine runs up to its first wait inside the call, so the hub can be found without
        // waiting.
        QPointer<DesktopSettingsHub> hub = window_.findChild<DesktopSettingsHub*>();
        ASSERT_NE(hub, nullptr);

        QWidget* about = hub->rail()->entry(DesktopSettingsSection::about);
        QTest::mouseClick(about, Qt::LeftButton, {}, about->rect().center());
        // Until the section has changed, index 0 can hold another kind of page. The predicate
        // therefore tests the stack for null before it asks for the current page.
        ASSERT_TRUE(waitFor([&] {
            auto* stack = qobject_cast<TovaniPageStack*>(hub->pages()->widget(0));
            return stack && qobject_cast<AboutScreen*>(stack->currentWidget());
        }));
        auto* page = qobject_cast<AboutScreen*>(
            qobject_cast<TovaniPageStack*>(hub->pages()->widget(0))->currentWidget());
        // The picture waits until the page has built buttons and the server has seen the request
        // for the configuration.
        ASSERT_TRUE(waitFor([&] {
            return !page->findChildren<QAbstractButton*>().isEmpty() &&
                   !server_.requestsTo("/app/config").empty();
        }));
        shots_.ofScreen(u"hub-about-"_s + suffix, &window_);

        // The agreement the app carries opens over the about page, and back returns to it.
        AboutRow* agreement = page->row(u"用户协议"_s);
        ASSERT_NE(agreement, nullptr);
        QTest::mouseClick(agreement, Qt::LeftButton, {}, agreement->rect().center());
        // Each try of the predicate sets this again, so after the wait it holds the page that made
        // the predicate true.
        LegalTextPage* legal = nullptr;
        ASSERT_TRUE(waitFor([&] {
            legal = qobject_cast<LegalTextPage*>(
                qobject_cast<TovaniPageStack*>(hub->pages()->widget(0))->currentWidget());
            return legal != nullptr;
        }));
        EXPECT_TRUE(legal->text().startsWith(u"# Lumora 用户协议"_s)) << "carried with the app";
        shots_.ofScreen(u"hub-agreement-"_s + suffix, &window_);
        legal->findChild<AuthBackButton*>()->click();
        // The pointers are compared, so back has to uncover the same about page and not build a
        // new one.
        ASSERT_TRUE(waitFor([&] {
            return qobject_cast<TovaniPageStack*>(hub->pages()->widget(0))->currentWidget() == page;
        }));

        QWidget* feedback = hub->rail()->entry(DesktopSettingsSection::feedback);
        QTest::mouseClick(feedback, Qt::LeftButton, {}, feedback->rect().center());
        // The new section's stack takes the place of the about one at index 0, so the same lookup
        // now has to end at the feedback page.
        ASSERT_TRUE(waitFor([&] {
            auto* stack = qobject_cast<TovaniPageStack*>(hub->pages()->widget(0));
            return stack && qobject_cast<FeedbackScreen*>(stack->currentWidget());
        }));
        shots_.ofScreen(u"hub-feedback-"_s + suffix, &window_);
        hub->requestClose();
        // Only now can the task end; running it out here keeps one round's hub from reaching into
        // the next.
        runTask(std::move(showing));
    }
    waitForPostedEvents();
    // The library stops while the services are still there, as they are a local of this test and
    // go when it returns.
    TovaniAccount::shutDown();
}

} // namespace
