#pragma once

#include "account/src/config/lumora_account_config.h"
#include "account/src/network/http_host.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/forgot_password_screen.h"
#include "account/src/ui/screens/login_agreement.h"
#include "account/src/ui/screens/login_screen.h"
#include "account/src/ui/screens/resend_control.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/url_recorder.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

// The account library launched as the app launches it (the dispatcher hands a sign-in to the
// cloud configuration, which talks to the fake server), with a page stack as the root: the place
// the sign-in and reset screens open on. The account client gives up after 1.5 s, so a time-out
// is quick to see.
class AuthScreensFixture : public LifecycleFixture {
protected:
    static constexpr auto kClientTimeout = std::chrono::milliseconds(1500);

    AuthScreensFixture()
    {
        HttpClientOptions options = HttpHost::accountClientOptions(server_.baseUrl());
        options.receiveTimeout = kClientTimeout;
        client_ = HttpHost::clientFor(network_, std::move(options));
        window_.resize(900, 760);
        setPaper(false);
    }

    ~AuthScreensFixture() override
    {
        // The screens go before the library they read.
        delete window_.takeCentralWidget();
    }

    // `more` adds overrides of its own after the fixture's.
    void launchAccount(TovaniAccountConfig config = lumoraAccountConfig(u"2.0.0"_qs, u"42"_qs),
                       std::function<void(ProviderContainer&)> more = {})
    {
        TovaniLaunchOptions launch;
        launch.overrides = [this, more = std::move(more)](ProviderContainer& container) {
            container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
            container.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(secureStore_));
            container.override(clockProvider, ProviderContainer::unowned<Clock>(clock_));
            container.override(accountClientProvider, ProviderContainer::unowned(*client_));
            container.override(deviceReportPolicyProvider, std::make_shared<DeviceReportPolicy>(policy()));
            if (more)
                more(container);
        };
        runTask(runTovaniApp(
            std::move(config), lifecycle_, &window_,
            [this] {
                stack_ = new TovaniPageStack(new QWidget);
                return stack_;
            },
            std::move(launch)));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(waitFor([&] { return sessions().state().hasData(); }));
    }

    ProviderContainer& account() { return *TovaniAccount::container(); }

    LoginScreen* openLogin()
    {
        auto* screen = new LoginScreen(account());
        stack_->pushPage(screen);
        waitForPostedEvents();
        return screen;
    }

    ForgotPasswordScreen* openReset(std::optional<QString> email = std::nullopt)
    {
        auto* screen = new ForgotPasswordScreen(account(), std::move(email));
        stack_->pushPage(screen);
        waitForPostedEvents();
        return screen;
    }

    // The page on top of the stack, when it is a T.
    template <typename T>
    T* shown() const
    {
        return qobject_cast<T*>(stack_->currentWidget());
    }

    static void type(AuthField* field, const QString& text) { field->input()->setText(text); }
    static void press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    VaskSheetOverlay* sheet() const { return VaskSheetOverlay::topmost(&window_); }
    // The button of the open sheet labelled `text`.
    QAbstractButton* sheetButton(const QString& text) const
    {
        if (!sheet())
            return nullptr;
        for (QAbstractButton* candidate : sheet()->findChildren<QAbstractButton*>()) {
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }
    // Waits for the consent sheet and answers it with the button labelled `text`.
    void answerConsent(const QString& text)
    {
        ASSERT_TRUE(
            waitFor([&] { return sheetButton(text) != nullptr; }, std::chrono::seconds(3), "the sheet"));
        press(sheetButton(text));
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    }

    QString barText() const
    {
        const VaskMessageBar* bar = VaskMessageBar::current(&window_);
        return bar ? bar->text() : QString();
    }

    // The requests that asked whether an address is registered.
    int emailChecks() const
    {
        int checks = 0;
        for (const FakeAccountRequest& request : server_.requests())
            checks += request.method == "GET" && request.path.rfind("/account/", 0) == 0 ? 1 : 0;
        return checks;
    }

    // The window in the page colours of warm paper or night.
    void setPaper(bool night)
    {
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, night ? QColor(0x12, 0x14, 0x18) : QColor(0xF9, 0xF7, 0xF2));
        palette.setColor(QPalette::WindowText, night ? QColor(0xE5, 0xE7, 0xEB) : QColor(0x21, 0x21, 0x21));
        window_.setPalette(palette);
    }

    // Saves the screen (all of it under Xvfb, else the window) when LUMORA_SCREENSHOT_DIR names a
    // folder, to look at by eye.
    void shoot(const QString& name) { shots_.ofScreen(name, &window_); }

    std::unique_ptr<HttpClient> client_;
    // A sheet's opening animation announces no end to wait for.
    Screenshots shots_{std::chrono::milliseconds(350)};
    TovaniPageStack* stack_ = nullptr;
};
