#pragma once

// The account library's front: its one start call and the facade through which the app reaches
// the user's storage credential.

#include "account/src/config/tovani_account_config.h"
#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class CloudConfigSync;
class ProviderContainer;
class QMainWindow;
class QWidget;

// Makes the app's root view when the library is ready to show it.
using TovaniRootFactory = std::function<QWidget*()>;

struct TovaniLaunchOptions {
    // Further overrides of the container, applied after the configuration: tests hand in their
    // stores, clock and account client here.
    std::function<void(ProviderContainer&)> overrides = {};
};

// Starts the account library, once per process: routes uncaught errors to the log, starts the
// log, creates the provider container with `config`, the credential keeper and the lifecycle
// dispatcher, awaits the app's onAppStart hook, and shows the root view as the central widget of
// `window`. Completes when the root is shown; after its first frame, onHomeReady runs and the
// cached storage credential is restored.
[[nodiscard]] QCoro::Task<> runTovaniApp(TovaniAccountConfig config, TovaniLifecycle& lifecycle,
                                         QMainWindow* window, TovaniRootFactory root,
                                         TovaniLaunchOptions options = {});

// The library's credential functions for the app. Until runTovaniApp has created the container and
// the credential keeper they do nothing (save answers false, the credential is absent). Failures
// of the credential keeper pass to the caller.
class TovaniAccount {
public:
    static bool isLaunched();
    // The process's container and credential keeper and the app's configuration, for the account
    // screens; null before the launch.
    static ProviderContainer* container();
    static CloudConfigSync* cloudConfigSync();
    static const TovaniAccountConfig* config();

    // Whether the credential was also stored on the account server.
    [[nodiscard]] static QCoro::Task<bool> saveCloudCredential(CloudCredential credential);
    [[nodiscard]] static QCoro::Task<> clearCloudCredential();
    [[nodiscard]] static QCoro::Task<std::optional<CloudCredential>> currentCredential();
    [[nodiscard]] static QCoro::Task<> restoreCachedCredential();

    // Ends the launch: the dispatcher, the credential keeper and the container go, newest first,
    // so nothing of the library holds the app's stores or lifecycle any more. The app's root calls
    // it on the way out, before its own services go.
    static void shutDown();
    // The same, so a test can launch again.
    static void resetForTesting();
};
