// The app library's entry point: the host hands over its window here.

#include "app/core/desktop_window_bootstrap.h"
#include "app/core/window_manager.h"
#include "app/ui/paper_placeholder_view.h"

#include <lumora/host_api.h>

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Runs to completion after the entry point returns; nothing may escape it unrecorded.
QCoro::Task<> startApp(QPointer<QMainWindow> window)
{
    try {
        co_await DesktopWindowBootstrap::instance().init();
        if (!window)
            co_return;
        window->setCentralWidget(new PaperPlaceholderView);
        DesktopWindowBootstrap::instance().logReady();
    } catch (const std::exception& error) {
        qCritical().noquote() << "[error/ContentOrlo] uncaught async error" << error.what();
    }
}

} // namespace

extern "C" Q_DECL_EXPORT int lumoraAppMain(const lumora::HostContext* context)
{
    if (!context || context->apiVersion != lumora::kHostApiVersion || !context->mainWindow)
        return 2;

    QApplication::setWindowIcon(QIcon(u":/assets/icon/app_icon.png"_s));
    auto* windowManager = new QtWindowManager(context->mainWindow);
    windowManager->setParent(context->mainWindow);
    DesktopWindowBootstrap::installInstance(std::make_unique<DesktopWindowBootstrap>(*windowManager));

    // The task's frame outlives this handle until the start-up sequence has finished.
    startApp(context->mainWindow);
    return 0;
}
