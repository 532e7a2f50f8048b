/*
 * Chooses the directory the library lives in, creating it on the way, and builds paths for single
 * articles beneath a given directory. An article id is checked before it becomes part of a path.
 * The article's own folder is only named here, not created.
 */
#include "app/core/platform/app_storage_paths.h"

#include "app/core/platform/build_info.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString ensureDirectory(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the data directory " + path.toStdString());
    return path;
}

} // namespace

QCoro::Task<QString> AppStoragePaths::resolveDataDirectory(DataDirectoryOptions options)
{
    const bool desktop = options.isDesktopOverride.value_or(BuildInfo::isDesktop());
    if (!desktop) {
        // Away from the desktop the documents folder itself is the data directory; no "Lumora"
        // folder is added.
        const QString documents = options.documentsDirResolver
                                      ? options.documentsDirResolver()
                                      : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        co_return ensureDirectory(documents);
    }
    const QString base = options.supportDirResolver
                             ? options.supportDirResolver()
                             : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const bool debug = options.isDebugOverride.value_or(BuildInfo::isDebugBuild());
    co_return ensureDirectory(desktopDataPath(base, debug));
}

QString AppStoragePaths::desktopDataPath(const QString& base, bool debug)
{
    return QDir(base).filePath(debug ? u"Lumora-Debug"_s : u"Lumora"_s);
}

bool AppStoragePaths::isSafeArticleId(const QString& articleId)
{
    // The character test below lets dots through, so the two names that mean a folder itself or
    // its parent are refused here.
    if (articleId.isEmpty() || articleId.size() > 128 || articleId == u"."_s || articleId == u".."_s)
        return false;
    return std::all_of(articleId.cbegin(), articleId.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'.' || c == u'_' || c == u'-';
    });
}

std::optional<QString> AppStoragePaths::articleDirectory(const QString& dataDir, const QString& articleId)
{
    if (!isSafeArticleId(articleId))
        return std::nullopt;
    // "/d" and "a1" give "/d/articles/a1".
    return QDir(dataDir).filePath(kArticlesFolderName + u'/' + articleId);
}
