#include "app/features/library/legacy_image_relocator.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/platform/app_storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Moves the files of `from` that `to` does not have yet; the current library's file wins.
int mergeImages(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        throw std::runtime_error("cannot create " + to.toStdString());
    int moved = 0;
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString dest = QDir(to).filePath(entry.fileName());
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
            continue;
        if (!QFile::rename(entry.filePath(), dest)) {
            // Across volumes a rename fails; copy, then drop the source.
            if (!QFile::copy(entry.filePath(), dest))
                throw std::runtime_error("cannot move " + entry.filePath().toStdString());
            if (!QFile::remove(entry.filePath())) {
                QFile::remove(dest);
                throw std::runtime_error("cannot remove " + entry.filePath().toStdString());
            }
        }
        ++moved;
    }
    return moved;
}

} // namespace

LegacyImageRelocation relocateLegacyImageDirs(const QString& dataDir, const QString& legacyRoot)
{
    LegacyImageRelocation result;
    const QString legacy = QDir::cleanPath(QDir(legacyRoot).filePath(AppStoragePaths::kArticlesFolderName));
    const QString current = QDir::cleanPath(QDir(dataDir).filePath(AppStoragePaths::kArticlesFolderName));
    if (legacy == current)
        return result;
    const QFileInfo legacyInfo(legacy);
    if (!legacyInfo.isDir())
        return result;

    const QFileInfoList entries =
        QDir(legacy).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString id = entry.fileName();
        const QString from = QDir(entry.filePath()).filePath(AppStoragePaths::kImagesFolderName);
        const QFileInfo fromInfo(from);
        if (fromInfo.isSymLink() || !fromInfo.isDir())
            continue;
        // Only ids that name a folder of the data directory are followed there.
        const std::optional<QString> target = AppStoragePaths::articleDirectory(dataDir, id);
        if (!target || !QFileInfo(QDir(*target).filePath(AppStoragePaths::kContentFileName)).isFile())
            continue;
        try {
            const int moved = mergeImages(from, QDir(*target).filePath(AppStoragePaths::kImagesFolderName));
            if (moved > 0) {
                result.articleIds.append(id);
                result.files += moved;
            }
            if (QDir(from).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                QDir().rmdir(from);
        } catch (const std::exception&) {
            logCaught(u"ArticleRepository"_s, u"legacy images relocate failed ("_s + id + u"): "_s,
                      {.level = LogLevel::Warn});
        }
    }
    return result;
}
