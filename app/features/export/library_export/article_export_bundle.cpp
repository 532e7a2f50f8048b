/*
 * Turns an article row and its folder on disk into the texts, bytes and image paths an export
 * carries. Reading and size counting start from the same check, which needs a content path in the
 * row and a content.md on disk; an article that fails it yields no files and 0 bytes. Reading then
 * takes the body first, and a body that cannot be read ends it before images and translation are
 * looked at. Nothing is cached, so each call looks at the disk again.
 */
#include "app/features/export/library_export/article_export_bundle.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/article_folder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kExportLogTag = u"ExportService"_s;

// The article's folder when the row says it has a body and its content.md is there.
std::optional<ArticleFolder> folderWithContent(const QString& dataDir, const Article& article)
{
    if (!article.contentPath)
        return std::nullopt;
    std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, article.id);
    if (!folder || !QFileInfo::exists(folder->contentFilePath()))
        return std::nullopt;
    return folder;
}

// Plain files only, in a real folder: a link could carry any file of the disk into a shared archive.
QFileInfoList plainImageFiles(const ArticleFolder& folder)
{
    const QFileInfo images(folder.imagesPath());
    // isDir() follows links, so a linked folder would pass it; the link test has to stand beside
    // it.
    if (images.isSymLink() || !images.isDir())
        return {};
    return QDir(folder.imagesPath())
        .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System, QDir::Name);
}

// Called inside the catch block.
void warnReadFailed()
{
    logCaught(kExportLogTag, u"read article content failed: "_s, {.level = LogLevel::Warn});
}

// A file beside content.md that the article may have; one that cannot be read is left out.
std::optional<QByteArray> optionalFile(const ArticleFolder& folder, const QString& name)
{
    if (!folder.hasFile(name))
        return std::nullopt;
    try {
        // A failure here costs only this one file: the caller keeps the body and images it already
        // has.
        return folder.readFile(name);
    } catch (const std::exception&) {
        warnReadFailed();
        return std::nullopt;
    }
}

} // namespace

QList<Highlight> ArticleExportBundle::countedHighlights() const
{
    QList<Highlight> counted;
    for (const Highlight& highlight : highlights) {
        if (!highlight.isAiQueryTrace())
            counted.append(highlight);
    }
    return counted;
}

qsizetype ArticleExportBundle::countedThoughts() const
{
    qsizetype thoughts = 0;
    for (const Highlight& highlight : highlights) {
        // A trace's notes are skipped with it: two highlights with 2 and 3 notes plus a trace with
        // 1 give 5.
        if (!highlight.isAiQueryTrace())
            thoughts += highlight.notes.size();
    }
    return thoughts;
}

ArticleExportFiles ArticleExportFiles::read(const QString& dataDir, const Article& article)
{
    ArticleExportFiles files;
    const std::optional<ArticleFolder> folder = folderWithContent(dataDir, article);
    if (!folder)
        return files;
    try {
        const QByteArray bytes = folder->readContent();
        // fromUtf8() does not fail on bad bytes but replaces them, so validity is tested
        // separately; a valid body is not carried a second time as bytes.
        files.content = QString::fromUtf8(bytes);
        if (!bytes.isValidUtf8())
            files.rawContent = bytes;
    } catch (const std::exception&) {
        warnReadFailed();
        return files;
    }
    for (const QFileInfo& image : plainImageFiles(*folder))
        files.imageFiles.append(image.absoluteFilePath());
    if (const std::optional<QByteArray> zh = optionalFile(*folder, AppStoragePaths::kZhContentFileName))
        files.translationZh = QString::fromUtf8(*zh);
    files.translationMeta = optionalFile(*folder, AppStoragePaths::kTranslationMetaFileName);
    return files;
}

ArticleExportBundle ArticleExportFiles::attachedTo(ArticleExportBundle bundle, const QString& dataDir)
{
    // All five file fields are overwritten, also with nothing, so files already in the bundle do
    // not survive this call.
    ArticleExportFiles files = read(dataDir, bundle.article);
    bundle.content = std::move(files.content);
    bundle.rawContent = std::move(files.rawContent);
    bundle.imageFiles = std::move(files.imageFiles);
    bundle.translationZh = std::move(files.translationZh);
    bundle.translationMeta = std::move(files.translationMeta);
    return bundle;
}

qint64 ArticleExportFiles::diskBytes(const QString& dataDir, const Article& article)
{
    const std::optional<ArticleFolder> folder = folderWithContent(dataDir, article);
    if (!folder)
        return 0;
    // Translation files are left out of the sum: a content.md of 2,000 bytes with images of 500
    // and 1,500 gives 4,000.
    qint64 bytes = QFileInfo(folder->contentFilePath()).size();
    for (const QFileInfo& image : plainImageFiles(*folder))
        bytes += image.size();
    return bytes;
}
