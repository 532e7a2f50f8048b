/*
 * Starts the account library and keeps what the launch made in one process-wide state, which the
 * static facade reads. runTovaniApp claims the single start and hands over to launch, which builds
 * the container, credential sync and dispatcher, publishes them, awaits the app's start hook and
 * then shows the root. Credential calls check isLaunched, take their own share of the credential
 * sync and forward to it. The state is read and written without locks, so one thread has to do
 * both.
 */
#include "account/tovani_account.h"

#include "account/src/async/detached_task.h"
#include "account/src/lifecycle/cloud_config_server_sync.h"
#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/error_routing.h"
#include "account/src/lifecycle/first_frame_watcher.h"
#include "account/src/lifecycle/lifecycle_dispatcher.h"
#include "account/src/lifecycle/tovani_scope.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TovaniAccount"_s;

// What the launch publishes. Never destroyed: the container and the keeper serve until the
// process ends.
struct Launched {
    std::shared_ptr<const TovaniAccountConfig> config;
    std::shared_ptr<ProviderContainer> container;
    std::shared_ptr<CloudConfigSync> cloudSync;
    std::unique_ptr<LifecycleDispatcher> dispatcher;
    // Set before the launch does its work and cleared only by shutDown, so a launch that threw
    // still blocks a second one.
    bool started = false;
};

// The state is allocated on first use and the object is not deleted, so no static destructor takes
// it down at exit; shutDown empties its members instead.
Launched& launched()
{
    static Launched* const state = new Launched();
    return *state;
}

// Each step has its own catch: a failing app hook must not keep the cached credential from being
// restored, and neither error leaves this detached task.
QCoro::Task<> afterFirstFrame(TovaniLifecycle& lifecycle, std::shared_ptr<CloudConfigSync> cloudSync)
{
    try {
        co_await lifecycle.onHomeReady();
    } catch (...) {
        logCaught(kTag, u"onHomeReady hook error"_s);
    }
    try {
        co_await cloudSync->restoreCachedCredential();
    } catch (...) {
        logCaught(kTag, u"restore credential error"_s);
    }
}

QCoro::Task<> launch(TovaniAccountConfig config, TovaniLifecycle& lifecycle, QPointer<QMainWindow> window,
                     TovaniRootFactory root, TovaniLaunchOptions options)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw std::logic_error("runTovaniApp needs the QApplication of the host");
    // The QPointer turns null when the host deletes the window, which can happen while the
    // coroutine is suspended; hence this test and the one after the start hook.
    if (!window)
        throw std::invalid_argument("runTovaniApp needs the host's main window");

    co_await UnifiedLog::init(config.appVersion, config.productName);

    Launched& state = launched();
    auto container = std::make_shared<ProviderContainer>();
    container->override(accountConfigProvider, std::make_shared<TovaniAccountConfig>(config));
    // Runs before the first read below, so stores and clients handed in here are the ones the
    // credential sync is built on.
    if (options.overrides)
        options.overrides(*container);
    auto cloudSync = std::make_shared<CloudConfigSync>(
        config, lifecycle, container->read(secureStoreProvider), container->read(preferencesProvider));
    cloudSync->setRemote(std::make_unique<CloudConfigServerSync>(*cloudSync, config.appCode,
                                                                 container->read(accountClientProvider),
                                                                 container->read(cloudCryptoProvider)));
    // Everything is published before onAppStart is awaited, so the hook can already use the
    // facade: isLaunched answers true from inside it.
    state.dispatcher = std::make_unique<LifecycleDispatcher>(*container, lifecycle, *cloudSync);
    state.config = std::make_shared<const TovaniAccountConfig>(config);
    state.container = container;
    state.cloudSync = cloudSync;
    state.dispatcher->attach();
    UnifiedLog::info(kTag, u"bootstrap: appId="_s + config.appId + u", account=on"_s);

    try {
        co_await lifecycle.onAppStart();
    } catch (...) {
        logCaught(kTag, u"onAppStart hook error"_s);
    }
    // With the window gone the launch stays published, but no root is made and onHomeReady does
    // not run.
    if (!window)
        co_return;

    auto* scope = new TovaniScope(*container, root ? root() : nullptr);
    window->setCentralWidget(scope);
    FirstFrameWatcher::watch(
        scope, [&lifecycle, cloudSync] { startDetached(afterFirstFrame(lifecycle, cloudSync), kTag); });
}

} // namespace

QCoro::Task<> runTovaniApp(TovaniAccountConfig config, TovaniLifecycle& lifecycle, QMainWindow* window,
                           TovaniRootFactory root, TovaniLaunchOptions options)
{
    if (launched().started)
        throw std::logic_error("runTovaniApp runs once per process");
    launched().started = true;
    error_routing::install();
    co_await launch(std::move(config), lifecycle, window, std::move(root), std::move(options));
}

bool TovaniAccount::isLaunched()
{
    return launched().container && launched().cloudSync;
}

ProviderContainer* TovaniAccount::container()
{
    return launched().container.get();
}

CloudConfigSync* TovaniAccount::cloudConfigSync()
{
    return launched().cloudSync.get();
}

const TovaniAccountConfig* TovaniAccount::config()
{
    return launched().config.get();
}

QCoro::Task<bool> TovaniAccount::saveCloudCredential(CloudCredential credential)
{
    if (!isLaunched()) {
        UnifiedLog::info(kTag, u"saveCloudCredential skipped: SDK not launched"_s);
        co_return false;
    }
    // A local share keeps the credential sync alive across the await, even if shutDown drops the
    // published one meanwhile.
    const std::shared_ptr<CloudConfigSync> cloudSync = launched().cloudSync;
    const SessionNotifier& sessions = launched().container->read(sessionProvider);
    // Session and password are taken as values before the wait, so nothing has to be read from the
    // container after it.
    const std::optional<AccountSession> session = sessions.session();
    const std::optional<QString> password = sessions.lastPassword();
    co_return co_await cloudSync->saveCloudCredential(std::move(credential), password, session);
}

QCoro::Task<> TovaniAccount::clearCloudCredential()
{
    if (!isLaunched())
        co_return;
    const std::shared_ptr<CloudConfigSync> cloudSync = launched().cloudSync;
    co_await cloudSync->clearLocalCredential();
}

QCoro::Task<std::optional<CloudCredential>> TovaniAccount::currentCredential()
{
    if (!isLaunched())
        co_return std::nullopt;
    const std::shared_ptr<CloudConfigSync> cloudSync = launched().cloudSync;
    co_return co_await cloudSync->currentCredential();
}

QCoro::Task<> TovaniAccount::restoreCachedCredential()
{
    if (!isLaunched())
        co_return;
    const std::shared_ptr<CloudConfigSync> cloudSync = launched().cloudSync;
    co_await cloudSync->restoreCachedCredential();
}

void TovaniAccount::shutDown()
{
    Launched& state = launched();
    // The dispatcher was built on the container and the credential sync, so it goes before both.
    state.dispatcher.reset();
    state.cloudSync.reset();
    state.container.reset();
    state.config.reset();
    state.started = false;
}

void TovaniAccount::resetForTesting()
{
    shutDown();
}
