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
    if (!entry) {
        error_ = library_.errorString();
        return false;
    }
    const int result = entry(&context);
    if (result != 0) {
        error_ = u"the app library refused to start (code %1)"_s.arg(result);
        return false;
    }
    return true;
}
