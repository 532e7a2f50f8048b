#include "app_library_loader.h"
#include "main_window.h"
#include "native_plugin_registry.h"

#include <QApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    // The application name decides the data, config and temp folders; no organisation, so the
    // data lives in ~/.local/share/lumora.
    QApplication::setApplicationName(u"lumora"_s);
    QApplication::setApplicationDisplayName(u"Lumora"_s);
    QApplication::setDesktopFileName(u"lumora"_s);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    MainWindow window;
    NativePluginRegistry plugins;
    registerNativePlugins(plugins);

    AppLibraryLoader loader(AppLibraryLoader::defaultLibraryPath());
    const lumora::HostContext context{lumora::kHostApiVersion, &window, &plugins};
    if (!loader.start(context)) {
        std::fprintf(stderr, "lumora: cannot start the app library: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    return app.exec();
}
