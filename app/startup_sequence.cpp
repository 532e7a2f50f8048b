#include "app/startup_sequence.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/config/lumora_account_config.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"
#include "app/app_services.h"
#include "app/content_app.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/options/reader_options.h"

#include <QMainWindow>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentOrlo"_s;

// Recycle-bin entries past their 30 days go at every start; a failure waits for the next start.
QCoro::Task<> purgeExpiredQuietly(RecycleBin& bin)
{
    try {
        QCoro::Task<int> purging = bin.purgeExpiredRecycleBin();
        co_await std::move(purging);
    } catch (...) {
        logCaught(kTag, u"recycle bin purge failed, tried again at the next start: "_s,
                  {.level = LogLevel::Warn});
    }
}

// Whether the library opened. A library that did not (another program holds its folder, the file
// cannot be read) gets no repair, backup or indexing: the root tells the user why instead.
QCoro::Task<bool> libraryOpens(AppDatabase& database)
{
    try {
        QCoro::Task<> opening = database.open();
        co_await std::move(opening);
        co_return true;
    } catch (...) {
        logCaught(kTag, u"the library did not open; start-up work on it is skipped: "_s,
                  {.level = LogLevel::Warn});
        co_return false;
    }
}

// What a restore cut short left is put right; a failure waits for the next start.
QCoro::Task<> recoverRestoreQuietly(ImportService& imports)
{
    try {
        QCoro::Task<> recovering = imports.recoverInterruptedRestore();
        co_await std::move(recovering);
    } catch (...) {
        logCaught(kTag, u"recovering an unfinished restore failed, tried again at the next start: "_s,
                  {.level = LogLevel::Warn});
    }
}

// The web engine, a renderer and the reader's page start while the library loads, so the first
// article only has to be handed to a page that runs already. Without it the reader starts them
// itself when it first opens. `writing` writes that page's file.
QCoro::Task<> warmReaderQuietly(std::weak_ptr<AppServices> root, QString supportDir,
                                QCoro::Task<QString> writing)
{
    QString page;
    try {
        page = co_await std::move(writing);
    } catch (...) {
        logCaught(kTag, u"the reader's page was not started ahead: "_s, {.level = LogLevel::Warn});
        co_return;
    }
    if (const std::shared_ptr<AppServices> services = root.lock())
        services->readerViews().warm(readerFolder(supportDir), page);
}

} // namespace

QCoro::Task<> launchAccountApp(TovaniAccountConfig config, std::weak_ptr<AppServices> root,
                               QPointer<QMainWindow> window)
{
    const std::shared_ptr<AppServices> services = root.lock();
    if (!services || !window)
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
    co_await std::move(launch);
}

QCoro::Task<> runStartupSequence(std::weak_ptr<AppServices> root, QPointer<QMainWindow> window,
                                 AppLaunch launch)
{
    std::shared_ptr<AppServices> services = root.lock();
    if (!services)
        co_return;
    if (DesktopWindowBootstrap* bootstrap = services->windowBootstrap()) {
        // The reader's page file is written while the window is set up.
        const QString supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCoro::Task<QString> writingPage =
            runInBackground([supportDir] { return writeBlankReaderPage(supportDir); });
        QCoro::Task<> settingUp = bootstrap->init();
        services.reset();
        co_await std::move(settingUp);
        startDetached(warmReaderQuietly(root, supportDir, std::move(writingPage)), kTag);
    }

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
    // The folder is taken before anything touches its files: a second program stops here.
    QCoro::Task<bool> opening = libraryOpens(services->database());
    services.reset();
    const bool opened = co_await std::move(opening);

    services = root.lock();
    if (!services)
        co_return;
    if (opened) {
        // Before anything reads the library or snapshots it.
        QCoro::Task<> recovering = recoverRestoreQuietly(services->imports());
        services.reset();
        co_await std::move(recovering);

        services = root.lock();
        if (!services)
            co_return;
        // Before the root is built, so that no change of its first screens escapes the backup.
        services->startAutomaticBackups();
        services->startSearchIndexing();
        startDetached(purgeExpiredQuietly(services->recycleBin()), kTag);
    }

    TovaniAccountConfig config = lumoraAccountConfig(versionName, buildNumberText);
    if (!window)
        co_return;
    services.reset();
    co_await launch(std::move(config), root, window);

    services = root.lock();
    if (services && services->windowBootstrap())
        services->windowBootstrap()->logReady();
}
