#pragma once

#include "account/src/lifecycle/cloud_config_remote.h"
#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/providers/account_providers.h"
#include "account/tovani_account.h"
#include "tests/account/services/services_fixture.h"
#include "tests/support/wait_for.h"

#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QTest>
#include <memory>
#include <stdexcept>

// Hooks that note each call in `calls` (shared with a RecordingRemote, so the order of the app's
// hooks and the cloud configuration's steps shows) and fail when told.
class RecordingLifecycle : public TovaniLifecycle {
public:
    explicit RecordingLifecycle(QStringList& calls)
        : calls_(calls)
    {}

    QCoro::Task<> onAppStart() override { return note(QStringLiteral("onAppStart")); }
    QCoro::Task<> onHomeReady() override { return note(QStringLiteral("onHomeReady")); }
    QCoro::Task<> onLoginSuccess(AccountSession session, QString password) override
    {
        return note(QStringLiteral("onLoginSuccess ") + session.userid + u' ' + password);
    }
    QCoro::Task<> onLogout() override { return note(QStringLiteral("onLogout")); }
    void onCloudCredentialApplied(CloudCredential credential) override
    {
        calls_.append(QStringLiteral("applied ") + credential.fingerprint());
        if (failing_.contains(QStringLiteral("applied")))
            throw std::runtime_error("applied hook failed");
    }
    QCoro::Task<> onCloudCredentialCleared() override { return note(QStringLiteral("cleared")); }

    // Hooks (by the first word of their note) that throw after noting the call.
    QStringList failing_;

private:
    QCoro::Task<> note(QString call)
    {
        calls_.append(call);
        if (failing_.contains(call.section(u' ', 0, 0)))
            throw std::runtime_error(call.toStdString() + " failed");
        co_return;
    }

    QStringList& calls_;
};

// The server half of the credential sync as far as the order of calls goes.
class RecordingRemote : public CloudConfigRemote {
public:
    explicit RecordingRemote(QStringList& calls, bool pushes = true)
        : calls_(calls)
        , pushes_(pushes)
    {}

    QCoro::Task<> pullAfterLogin(AccountSession session, QString) override
    {
        calls_.append(QStringLiteral("cloud login ") + session.userid);
        co_return;
    }
    QCoro::Task<bool> pushCredential(CloudCredential credential, QString, AccountSession) override
    {
        calls_.append(QStringLiteral("cloud push ") + credential.fingerprint());
        const bool pushes = pushes_;
        co_return pushes;
    }
    void forgetUser() override { calls_.append(QStringLiteral("cloud forget")); }

private:
    QStringList& calls_;
    bool pushes_;
};

// The surroundings of a launch: the account services' fixture, hooks that record, and the stores,
// clock and fake server handed to the launch's container.
class LifecycleFixture : public ServicesFixture {
protected:
    ~LifecycleFixture() override { TovaniAccount::resetForTesting(); }

    TovaniAccountConfig config() const
    {
        TovaniAccountConfig config;
        config.appId = QStringLiteral("1011");
        config.productName = QStringLiteral("Lumora");
        config.appVersion = QStringLiteral("0.1.0");
        config.appCode = QStringLiteral("content");
        return config;
    }

    TovaniLaunchOptions options()
    {
        TovaniLaunchOptions options;
        options.overrides = [this](ProviderContainer& container) {
            container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
            container.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(secureStore_));
            container.override(clockProvider, ProviderContainer::unowned<Clock>(clock_));
            container.override(accountClientProvider, ProviderContainer::unowned(host_.accountClient()));
            container.override(deviceReportPolicyProvider, std::make_shared<DeviceReportPolicy>(policy()));
        };
        return options;
    }

    // Every record with `tag`, oldest first.
    std::vector<Json> records(const QString& tag)
    {
        std::vector<Json> found;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            if (QString::fromStdString(record.value("tag", "")) == tag)
                found.push_back(record);
        }
        return found;
    }

    // The type name of the error of the first record with `tag` and `message`; "" when none.
    QString errorTypeOf(const QString& tag, const QString& message)
    {
        for (const Json& record : records(tag)) {
            if (QString::fromStdString(record.value("message", "")) == message && record.contains("err"))
                return QString::fromStdString(record["err"].value("type", ""));
        }
        return {};
    }

    static CloudCredential webdav(const QString& password = QStringLiteral("app-pass"))
    {
        return CloudCredential(QStringLiteral("webdav"), Json{{"serverUrl", "https://dav.test/remote"},
                                                              {"username", "reader@dav.test"},
                                                              {"password", password.toStdString()}});
    }

    void storeCredential(const QString& text)
    {
        runTask(secureStore_.write(QStringLiteral("tovani_account_cloud_credential_1011"), text));
    }
    std::optional<QString> storedCredential()
    {
        return runTask(secureStore_.read(QStringLiteral("tovani_account_cloud_credential_1011")));
    }

    // Launches over a window that is not shown, with the remote recording into `calls_`.
    void launch()
    {
        runTask(runTovaniApp(
            config(), lifecycle_, &window_, [] { return new QLabel(QStringLiteral("首页")); }, options()));
        TovaniAccount::cloudConfigSync()->setRemote(std::make_unique<RecordingRemote>(calls_));
    }

    SessionNotifier& sessions() { return TovaniAccount::container()->read(sessionProvider); }

    QStringList calls_;
    RecordingLifecycle lifecycle_{calls_};
    QMainWindow window_;
};
