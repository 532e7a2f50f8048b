#include "app_library_loader.h"
#include "incoming_links.h"
#include "main_window.h"
#include "native_plugin_registry.h"
#include "single_instance.h"
#include "termination_requests.h"
#include "window_drawing.h"

#include <QApplication>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kForwardTimeoutMs = 3000;

void bringForward(QMainWindow& window)
{
    if (!window.isVisible())
        return;
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char* argv[])
{
    // The application name decides the data, config and temp folders; no organisation, so the
    // data lives in ~/.local/share/lumora.
    QApplication::setApplicationName(u"lumora"_s);
    QApplication::setApplicationDisplayName(u"Lumora"_s);
    QApplication::setDesktopFileName(u"lumora"_s);
    // The reader's web view lives in the app library, loaded after the application exists; the
    // web engine needs shared GL contexts decided before that.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    chooseWindowDrawing(argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    // A running Lumora takes the link of this start before the app library is even loaded.
    const QString launchLink = HostIncomingLinks::linkFromArguments(app.arguments()).value_or(QString());
    SingleInstanceServer instance(::getuid());
    QString claimError;
    switch (claimSingleInstance(instance, single_instance::defaultServerName(), launchLink, kForwardTimeoutMs,
                                &claimError)) {
    case SingleInstanceClaim::AlreadyRunning:
        return 0;
    case SingleInstanceClaim::Unreachable:
        std::fprintf(stderr, "lumora: a running instance does not answer: %s\n", qPrintable(claimError));
        return 1;
    case SingleInstanceClaim::NotListening:
        std::fprintf(stderr, "lumora: later starts cannot reach this window: %s\n", qPrintable(claimError));
        break;
    case SingleInstanceClaim::Listening:
        break;
    }

    // Everything the app library is handed outlives the window, whose children use it until the
    // app's shutdown has run; the loader outlives the window too, whose last children are the
    // library's own objects.
    NativePluginRegistry plugins;
    registerNativePlugins(plugins);
    HostIncomingLinks links(launchLink);
    AppLibraryLoader loader(AppLibraryLoader::defaultLibraryPath());
    MainWindow window;

    QObject::connect(&instance, &SingleInstanceServer::lineReceived, &window,
                     [&window, &links](const QString& line) {
                         bringForward(window);
                         if (!line.isEmpty())
                             links.deliver(line);
                     });
    QObject::connect(&instance, &SingleInstanceServer::peerRejected, &window, [](const QString& reason) {
        std::fprintf(stderr, "lumora: ignored %s\n", qPrintable(reason));
    });
    // Asked to end from outside: the same way out as closing the window.
    TerminationRequests termination;
    QObject::connect(&termination, &TerminationRequests::requested, &window, [&window] {
        if (window.isVisible())
            window.close();
        else
            QCoreApplication::quit();
    });

    const lumora::HostContext context{lumora::kHostApiVersion, &window, &plugins, &links};
    if (!loader.start(context)) {
        std::fprintf(stderr, "lumora: cannot start the app library: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    const int status = app.exec();
    // Readers save their place and the accepted writes reach the database before anything the app
    // uses goes away.
    loader.shutdown();
    return status;
}
