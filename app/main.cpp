// The app library's entry point: the host hands over its window here, the composition root builds
// the services, and the start-up sequence runs from here to the first screen.

#include "account/src/async/detached_task.h"
#include "account/src/config/lumora_account_config.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"
#include "app/app_services.h"
#include "app/content_app.h"
#include "app/core/app_shutdown.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/core/platform/qt_translations.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <lumora/host_api.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentOrlo"_s;

// The host's window, for the shutdown; the host keeps it until the shutdown has returned.
QPointer<QMainWindow> hostWindow;
// The composition root: made by the entry point, gone after the shutdown. The start-up sequence
// holds it weakly, so a quit while it waits ends it instead of keeping the services.
std::shared_ptr<AppServices> appServices;

// Recycle-bin entries past their 30 days go at every start; a failure waits for the next start.
QCoro::Task<> purgeExpiredQuietly(ArticleRepository& articles)
{
    try {
        QCoro::Task<int> purging = articles.purgeExpiredRecycleBin();
        co_await std::move(purging);
    } catch (...) {
        UnifiedLog::warn(kTag, u"recycle bin purge failed, tried again at the next start: "_s +
                                   LogError::current().message);
    }
}

QCoro::Task<> startUp(std::weak_ptr<AppServices> root, QPointer<QMainWindow> window)
{
    std::shared_ptr<AppServices> services = root.lock();
    if (!services)
        co_return;
    QCoro::Task<> settingUp = services->windowBootstrap()->init();
    services.reset();
    co_await std::move(settingUp);

    const QString versionName = QStringLiteral(LUMORA_VERSION);
    const QString buildNumberText = QStringLiteral(LUMORA_BUILD_NUMBER);
    const int buildNumber = parseBuildNumber(buildNumberText);

    // The first frame already has the stored paper theme.
    services = root.lock();
    if (!services)
        co_return;
    QCoro::Task<> loadingTheme = services->themes().init();
    services.reset();
    co_await std::move(loadingTheme);

    services = root.lock();
    if (!services)
        co_return;
    services->lifecycle().setVersion(versionName, buildNumber);
    startDetached(purgeExpiredQuietly(services->articles()), kTag);

    TovaniAccountConfig config = lumoraAccountConfig(versionName, buildNumberText);
    if (!window)
        co_return;
    TovaniLaunchOptions options;
    options.overrides = [root](ProviderContainer& container) {
        if (const std::shared_ptr<AppServices> services = root.lock())
            services->provideTo(container);
    };
    QCoro::Task<> launch = runTovaniApp(
        std::move(config), services->lifecycle(), window,
        [root]() -> QWidget* {
            const std::shared_ptr<AppServices> services = root.lock();
            return services ? new ContentApp(services->contentApp()) : nullptr;
        },
        std::move(options));
    services.reset();
    co_await std::move(launch);

    services = root.lock();
    if (services) {
        services->windowBootstrap()->logReady();
        services->startAutomaticBackups();
    }
}

} // namespace

extern "C" Q_DECL_EXPORT int lumoraAppMain(const lumora::HostContext* context)
{
    if (!context || context->apiVersion != lumora::kHostApiVersion || !context->mainWindow)
        return 2;

    hostWindow = context->mainWindow;
    installQtTranslations(*QCoreApplication::instance());
    QApplication::setWindowIcon(QIcon(u":/assets/icon/app_icon.png"_s));
    appServices = std::make_shared<AppServices>(AppServices::programSetup(*context));

    // Whatever escapes the start-up sequence is logged under the app's tag; the program goes on.
    startDetached(startUp(appServices, context->mainWindow), kTag);
    return 0;
}

extern "C" Q_DECL_EXPORT void lumoraAppShutdown()
{
    if (!appServices)
        return;
    // Every screen and every accepted write ends while the services are all still there.
    AppShutdown::run(hostWindow, appServices->database());
    // The account library lets go of the stores and the lifecycle, then the services go, newest
    // first.
    TovaniAccount::shutDown();
    appServices.reset();
}
