/*
 * Loads the app's shared library and drives it through two symbols looked up by name: start()
 * calls the entry point with the host context and, if that returns 0, keeps the shutdown function
 * for shutdown(). A failed start leaves its message in error_ and nothing to shut down.
 */
#include "app_library_loader.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

AppLibraryLoader::AppLibraryLoader(QString libraryPath)
    : library_(std::move(libraryPath))
{
    library_.setLoadHints(QLibrary::ExportExternalSymbolsHint);
}

QString AppLibraryLoader::defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + u"/liblumora_app.so"_s;
}

bool AppLibraryLoader::start(const lumora::HostContext& context)
{
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    auto entry = reinterpret_cast<lumora::AppEntryPoint>(library_.resolve(lumora::kAppEntryPointSymbol));
    // Resolved before the start: an app that cannot shut down in order is not started at all.
    auto shutdown = reinterpret_cast<lumora::AppShutdownPoint>(library_.resolve(lumora::kAppShutdownSymbol));
    if (!entry || !shutdown) {
        error_ = library_.errorString();
        return false;
    }
    const int result = entry(&context);
    if (result != 0) {
        error_ = u"the app library refused to start (code %1)"_s.arg(result);
        return false;
    }
    shutdown_ = shutdown;
    return true;
}

void AppLibraryLoader::shutdown()
{
    // The exchange empties the pointer before the call, so a repeated or nested shutdown() runs
    // nothing.
    if (const lumora::AppShutdownPoint run = std::exchange(shutdown_, nullptr))
        run();
}
