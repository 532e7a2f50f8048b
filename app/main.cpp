// The app library's entry point: the host hands over its window here, the composition root builds
// the services, and the start-up sequence runs from here to the first screen.

#include "account/src/async/detached_task.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"
#include "app/app_services.h"
#include "app/core/app_shutdown.h"
#include "app/core/platform/qt_translations.h"
#include "app/core/platform/web_engine_sandbox.h"
#include "app/startup_sequence.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <lumora/host_api.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentOrlo"_s;

// The host's window, for the shutdown; the host keeps it until the shutdown has returned.
QPointer<QMainWindow> hostWindow;
// The composition root: made by the entry point, gone after the shutdown. The start-up sequence
// holds it weakly, so a quit while it waits ends it instead of keeping the services.
std::shared_ptr<AppServices> appServices;

// Says why the program cannot run (on the console, in the log and over the window) and ends it with
// status 1 once the user has read it.
QCoro::Task<> refuseToStart(QString reason, QPointer<QMainWindow> window)
{
    std::fprintf(stderr, "lumora: %s\n", qPrintable(reason));
    QCoro::Task<> starting = UnifiedLog::init(QStringLiteral(LUMORA_VERSION), u"Lumora"_s);
    co_await std::move(starting);
    UnifiedLog::error(kTag, u"not started: "_s + reason);
    UnifiedLog::flush();
    auto* box = new QMessageBox(QMessageBox::Critical, u"Lumora 无法启动"_s, reason, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, qApp, [] { QCoreApplication::exit(1); });
    box->open();
}

} // namespace

extern "C" Q_DECL_EXPORT int lumoraAppMain(const lumora::HostContext* context)
{
    if (!context || context->apiVersion != lumora::kHostApiVersion || !context->mainWindow)
        return 2;

    hostWindow = context->mainWindow;
    installQtTranslations(*QCoreApplication::instance());
    QApplication::setWindowIcon(QIcon(u":/assets/icon/app_icon.png"_s));
    // Before anything starts the web engine, which reads these once.
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<QString> refusal =
            webEngineSandboxRefusal(::geteuid() == 0, arguments, QProcessEnvironment::systemEnvironment())) {
        startDetached(refuseToStart(*refusal, context->mainWindow), kTag);
        return 0;
    }
    applyNoSandboxArgument(arguments);
    appServices = std::make_shared<AppServices>(AppServices::programSetup(*context));

    // Whatever escapes the start-up sequence is logged under the app's tag; the program goes on.
    startDetached(runStartupSequence(appServices, context->mainWindow, launchAccountApp), kTag);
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
