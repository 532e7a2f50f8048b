// The app library's entry point: the host hands over its window here, and the start-up sequence
// runs from here to the first screen.

#include "account/src/async/detached_task.h"
#include "account/src/config/lumora_account_config.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"
#include "app/content_app.h"
#include "app/core/app_shutdown.h"
#include "app/core/database/app_database.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/core/window_manager.h"
#include "app/features/library/article_repository.h"
#include "app/features/shell/app_shell.h"
#include "app/features/sync/content_cloud_sync.h"
#include "app/features/sync/content_lifecycle.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <lumora/host_api.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentOrlo"_s;

// The host's window, for the shutdown; the host keeps it until the shutdown has returned.
QPointer<QMainWindow> hostWindow;

// Recycle-bin entries past their 30 days go at every start; a failure waits for the next start.
QCoro::Task<> purgeExpiredQuietly()
{
    try {
        co_await ArticleRepository::instance().purgeExpiredRecycleBin();
    } catch (...) {
        UnifiedLog::warn(kTag, u"recycle bin purge failed, tried again at the next start: "_s +
                                   LogError::current().message);
    }
}

void connectLibraryChanges(ContentLifecycle& hooks)
{
    ArticleRepository::instance().setChangeHooks({
        .scheduleAgentPush = [] { ContentCloudSync::instance().schedulePush(); },
        .scheduleAutoSync = [&hooks] { hooks.scheduleAutoSync(); },
    });
}

QCoro::Task<> startUp(QPointer<QMainWindow> window)
{
    co_await DesktopWindowBootstrap::instance().init();

    const QString versionName = QStringLiteral(LUMORA_VERSION);
    const QString buildNumberText = QStringLiteral(LUMORA_BUILD_NUMBER);
    const int buildNumber = parseBuildNumber(buildNumberText);

    // The first frame already has the stored paper theme.
    co_await PaperThemeController::instance().init();

    ContentLifecycle& hooks = appHooks();
    hooks.setVersion(versionName, buildNumber);
    DesktopWindowBootstrap::instance().setFocusSyncTarget(&hooks);
    connectLibraryChanges(hooks);

    startDetached(purgeExpiredQuietly(), kTag);

    TovaniAccountConfig config = lumoraAccountConfig(versionName, buildNumberText);
    if (!window)
        co_return;
    QCoro::Task<> launch = runTovaniApp(std::move(config), hooks, window, [] { return new ContentApp; });
    co_await std::move(launch);
    DesktopWindowBootstrap::instance().logReady();
}

} // namespace

extern "C" Q_DECL_EXPORT int lumoraAppMain(const lumora::HostContext* context)
{
    if (!context || context->apiVersion != lumora::kHostApiVersion || !context->mainWindow)
        return 2;

    hostWindow = context->mainWindow;
    QApplication::setWindowIcon(QIcon(u":/assets/icon/app_icon.png"_s));
    auto* windowManager = new QtWindowManager(context->mainWindow);
    windowManager->setParent(context->mainWindow);
    DesktopWindowBootstrap::installInstance(std::make_unique<DesktopWindowBootstrap>(*windowManager));
    AppShell::setHostLinkSource(context->incomingLinks);

    // Whatever escapes the start-up sequence is logged under the app's tag; the program goes on.
    startDetached(startUp(context->mainWindow), kTag);
    return 0;
}

extern "C" Q_DECL_EXPORT void lumoraAppShutdown()
{
    AppShutdown::run(hostWindow, sharedDatabase());
    AppShell::setHostLinkSource(nullptr);
}
