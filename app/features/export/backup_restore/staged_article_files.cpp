#include "app/features/export/backup_restore/staged_article_files.h"

#include "account/src/utils/user_facing_error.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/article_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kStagingFolder = u".restore-staging"_s;

QString stagingWriteFailedText()
{
    return u"文件写入失败，请检查磁盘空间"_s;
}

UserFacingError writeFailed(const QString& why)
{
    return UserFacingError(stagingWriteFailedText(), why);
}

// "<data>/.restore-staging", a real folder inside the data directory.
QString stagingRoot(const QString& dataDir)
{
    const QString root = dataDir + u'/' + kStagingFolder;
    if (QFileInfo(root).isSymLink() || !QDir().mkpath(root))
        throw writeFailed(u"cannot create "_s + root);
    const QString canonicalData = QFileInfo(dataDir).canonicalFilePath();
    if (canonicalData.isEmpty() ||
        QFileInfo(root).canonicalFilePath() != canonicalData + u'/' + kStagingFolder)
        throw writeFailed(u"staging folder does not resolve in place: "_s + root);
    return root;
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw writeFailed(u"cannot write "_s + path + u": "_s + file.errorString());
}

// rename(2) replaces the target, and a link in its place is replaced, never followed.
void moveOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw writeFailed(u"cannot move "_s + from + u" to "_s + to);
}

} // namespace

std::optional<QString> plainImageName(const QString& entryName)
{
    const QString name = entryName.section(u'/', -1);
    if (!ArticleFolder::isPlainFileName(name))
        return std::nullopt;
    return name;
}

void StagedArticleFiles::fill(const Source& source)
{
    if (source.content && !source.content->isEmpty()) {
        writeNewFile(stagingPath_ + u'/' + AppStoragePaths::kContentFileName, source.content->toUtf8());
        hasContent_ = true;
    }
    if (!source.archive || source.imageEntries.isEmpty())
        return;
    const QString images = stagingPath_ + u'/' + AppStoragePaths::kImagesFolderName;
    if (!QDir().mkdir(images))
        throw writeFailed(u"cannot create "_s + images);
    for (const QString& entryName : source.imageEntries) {
        const BackupArchive::Entry* entry = source.archive->file(entryName);
        const std::optional<QString> name = plainImageName(entryName);
        if (!entry || !name)
            continue;
        const QString target = images + u'/' + *name;
        // A later entry of the same base name wins, as when written straight in.
        if (imageNames_.contains(*name))
            QFile::remove(target);
        else
            imageNames_.append(*name);
        source.archive->copyTo(*entry, target, source.limits.maxImageBytes);
    }
}

StagedArticleFiles StagedArticleFiles::stage(const QString& dataDir, const Source& source)
{
    // Throws for an id that cannot name a folder: nothing is written for it.
    const ArticleFolder folder(dataDir, source.articleId);
    QTemporaryDir staging(stagingRoot(dataDir) + u'/' + folder.id() + u"-XXXXXX"_s);
    if (!staging.isValid()) {
        QDir(dataDir).rmdir(kStagingFolder);
        throw writeFailed(u"cannot create a staging folder: "_s + staging.errorString());
    }
    StagedArticleFiles staged;
    staged.dataDir_ = dataDir;
    staged.articleId_ = source.articleId;
    staged.stagingPath_ = staging.path();
    try {
        staged.fill(source);
    } catch (...) {
        staging.remove();
        QDir(dataDir).rmdir(kStagingFolder);
        throw;
    }
    staging.setAutoRemove(false);
    return staged;
}

QString StagedArticleFiles::finalContentPath() const
{
    return ArticleFolder(dataDir_, articleId_).contentFilePath();
}

void StagedArticleFiles::swapIn() const
{
    const ArticleFolder folder(dataDir_, articleId_);
    folder.prepare();
    if (hasContent_) {
        moveOver(stagingPath_ + u'/' + AppStoragePaths::kContentFileName, folder.contentFilePath());
    }
    if (!imageNames_.isEmpty()) {
        folder.prepareImages();
        const QString staged = stagingPath_ + u'/' + AppStoragePaths::kImagesFolderName + u'/';
        for (const QString& name : imageNames_)
            moveOver(staged + name, folder.imagesPath() + u'/' + name);
    }
    discard();
}

void StagedArticleFiles::discard() const noexcept
{
    if (stagingPath_.isEmpty())
        return;
    QDir(stagingPath_).removeRecursively();
    // The root goes once no restore uses it.
    QDir(dataDir_).rmdir(kStagingFolder);
}
