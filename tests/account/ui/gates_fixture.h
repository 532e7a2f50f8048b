#pragma once

#include "account/src/async/detached_task.h"
#include "account/src/config/lumora_account_config.h"
#include "account/src/ui/account_startup_gate.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_text.h"
#include "tests/account/providers/providers_fixture.h"
#include "tests/support/screenshots.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

// The account library's container over the fake server, with the app's own configuration (build
// 42, app 1011), and a window to show the gates in.
class GatesFixture : public ProvidersFixture {
protected:
    GatesFixture()
    {
        TovaniAccountConfig& config = container_.read(accountConfigProvider);
        const TovaniAccountConfig app = lumoraAccountConfig(QStringLiteral("2.0.0"), QStringLiteral("42"));
        config.productName = app.productName;
        config.theme = app.theme;
        config.appCode = app.appCode;
        config.agreementUrlTemplate = app.agreementUrlTemplate;
        config.privacyUrlTemplate = app.privacyUrlTemplate;
        config.changelogUrlTemplate = app.changelogUrlTemplate;
        config.appVersion = QStringLiteral("2.0.0");
        window_.resize(1000, 720);
    }

    ~GatesFixture() override
    {
        // The window's gates go before the container they read.
        delete window_.takeCentralWidget();
    }

    TovaniAccountConfig& config() { return container_.read(accountConfigProvider); }

    void show(QWidget* central)
    {
        window_.setCentralWidget(central);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // A start-up gate around a stand-in for the shell, shown; downloads it opens are recorded.
    AccountStartupGate* startGate(AccountStartupGateOptions options = {})
    {
        options.openUpdate = [this](const QUrl& url) {
            opened_.append(url);
            return true;
        };
        options.changelogAssetRoot = changelogs_.path();
        auto* gate =
            new AccountStartupGate(container_, new QLabel(QStringLiteral("书架")), std::move(options));
        show(gate);
        return gate;
    }

    // The version the server's app configuration announces.
    void offerVersion(nlohmann::ordered_json version)
    {
        server_.setConfigData(nlohmann::ordered_json{{"version", std::move(version)}});
    }

    static nlohmann::ordered_json version(int code, bool forced = false)
    {
        return {{"name", ""},
                {"code", code},
                {"changelog", "1. 新增导出\n- 修复闪退"},
                {"marketUrl", "https://download.lumora.test/app"},
                {"forceUpdate", forced}};
    }

    // A changelog file the app carries for `version`.
    void shipChangelog(const QString& version, const QByteArray& json)
    {
        QDir(changelogs_.path()).mkpath(QStringLiteral("assets/set"));
        QFile file(changelogs_.path() + QStringLiteral("/assets/set/v") + version + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    VaskSheetOverlay* sheet() const { return VaskSheetOverlay::topmost(&window_); }

    template <typename T = QAbstractButton>
    T* find(const QString& name) const
    {
        return window_.findChild<T*>(name);
    }

    // The button of the open sheet labelled `text`.
    QAbstractButton* button(const QString& text) const
    {
        if (!sheet())
            return nullptr;
        for (QAbstractButton* candidate : sheet()->findChildren<QAbstractButton*>()) {
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

    // Saves what the window shows when LUMORA_TEST_SNAPSHOTS names a folder, to look at by eye.
    void snapshot(const QString& name)
    {
        waitForPostedEvents();
        snapshots_.ofWidget(window_, name);
    }

    void useNightColours()
    {
        QPalette night = window_.palette();
        night.setColor(QPalette::Window, QColor(0x16, 0x17, 0x1B));
        night.setColor(QPalette::WindowText, QColor(0xE6, 0xE1, 0xE5));
        window_.setPalette(night);
    }

    QTemporaryDir changelogs_;
    QList<QUrl> opened_;
    QMainWindow window_;
    const Screenshots snapshots_{std::chrono::milliseconds(0), "LUMORA_TEST_SNAPSHOTS"};
};
