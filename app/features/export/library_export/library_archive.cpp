/*
 * Packs the whole library into one ZIP file through a staging folder. While the backup document is
 * written, it asks for one article at a time; that request also attaches the article's files and
 * stages its texts. The staged files and images are then registered as entries, and their bytes
 * are read when the ZIP is closed. The staging folder must therefore last until the close is done;
 * it is removed when the function ends, also after an exception.
 */
#include "app/features/export/library_export/library_archive.h"

#include "account/src/utils/user_facing_error.h"
#include "app/features/export/library_export/backup_document.h"
#include "app/features/export/library_export/export_file.h"
#include "app/features/export/library_export/export_texts.h"
#include "app/features/export/library_export/zip_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace library_archive {

namespace {

void report(const ExportProgress& progress, double fraction, const QString& status)
{
    if (progress)
        progress(fraction, status);
}

// The bar keeps moving while libzip compresses and writes: 0.85 to 1.0.
std::function<void(double)> closingProgress(const ExportProgress& progress)
{
    if (!progress)
        return {};
    return [progress](double done) {
        using namespace export_progress;
        // Half done gives 0.85 + 0.15 × 0.5 = 0.925 and the compressing text; from about two
        // thirds on the value reaches 0.95 and the text changes to writing. The cap guards against
        // rounding above 1.
        const double fraction = kCompressing + (1.0 - kCompressing) * done;
        progress(std::min(fraction, 1.0), fraction < kWriting ? compressingText() : writingText());
    };
}

// What one article puts into the archive, as files: its texts staged, its images where they are.
struct StagedArticle {
    // Names the article's folder in the archive. An empty content or notes path below means that
    // entry is left out.
    QString id{};
    QString content{};
    QString notes{};
    QStringList images{};
};

void stage(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // NewOnly refuses a file that already exists, so a text cannot replace another one. The flush
    // brings out a write error, such as a full disk, that buffering would hide until the file
    // closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw UserFacingError(export_file::writeFailedMessage(),
                              u"cannot stage "_s + path + u": "_s + file.errorString());
}

StagedArticle stageArticle(const ArticleExportBundle& bundle, const QDir& staging, qsizetype index)
{
    StagedArticle staged{.id = bundle.article.id};
    if (bundle.content && !bundle.content->isEmpty()) {
        // Named by position, so an article id never has to be a valid file name: article 0 gets
        // "c0.md" and "n0.md".
        staged.content = staging.filePath(u"c%1.md"_s.arg(index));
        stage(staged.content, export_texts::articleContentMarkdown(bundle.article, *bundle.content));
    }
    if (export_texts::hasNotes(bundle)) {
        staged.notes = staging.filePath(u"n%1.md"_s.arg(index));
        stage(staged.notes, export_texts::singleArticleNotesMarkdown(bundle));
    }
    staged.images = bundle.imageFiles;
    return staged;
}

void addArticle(ZipFileWriter& zip, const StagedArticle& staged, const QDateTime& packedAt)
{
    using enum ZipFileWriter::Packing;
    if (!staged.content.isEmpty())
        zip.addFile(articleEntry(staged.id, u"content.md"_s), staged.content, packedAt, Compressed);
    if (!staged.notes.isEmpty())
        zip.addFile(articleEntry(staged.id, u"notes.md"_s), staged.notes, packedAt, Compressed);
    for (const QString& image : staged.images) {
        const QFileInfo file(image);
        // Checked just before packing, because an image may have gone since its path was listed.
        // Links are skipped, so only regular files in the list are packed.
        if (!file.isFile() || file.isSymLink())
            continue;
        // Stored without compression: formats such as JPEG and PNG are compressed already and
        // would gain little.
        zip.addFile(articleEntry(staged.id, u"images/"_s + file.fileName()), image, packedAt, Stored);
    }
}

} // namespace

QString articleEntry(const QString& articleId, const QString& fileName)
{
    return u"articles/article_"_s + articleId + u'/' + fileName;
}

void write(const QString& path, const QList<ArticleExportBundle>& bundles, const QString& dataDir,
           const LibraryExtras& extras, const QDateTime& packedAt, const ExportProgress& progress)
{
    using namespace export_progress;
    // Beside the archive, so staging fills the disk the archive needs anyway.
    const QTemporaryDir staging(QFileInfo(path).absolutePath() + u"/.archive-staging-XXXXXX"_s);
    if (!staging.isValid())
        throw UserFacingError(export_file::writeFailedMessage(),
                              u"cannot stage the archive: "_s + staging.errorString());
    const QDir stagingDir(staging.path());
    // Declared after the staging folder, so on failure the unfinished archive is discarded before
    // the files it refers to are removed.
    ZipFileWriter zip(path);
    zip.addBytes(u"README.md"_s, export_texts::archiveReadme(bundles, packedAt).toStdString(), packedAt);

    report(progress, kDocument, documentText());
    const qsizetype count = bundles.size();
    QList<StagedArticle> staged;
    staged.reserve(count);
    const QString metadata = stagingDir.filePath(u"metadata.json"_s);
    export_file::writePrivate(metadata, [&](const export_file::Sink& sink) {
        // Staging is a side effect of the document asking for a bundle, so each index must be
        // asked for once. A second request would find its staged file in place and throw, and an
        // index never requested would be missing from the archive.
        const auto bundleAt = [&](qsizetype index) {
            ArticleExportBundle bundle = ArticleExportFiles::attachedTo(bundles[index], dataDir);
            staged.append(stageArticle(bundle, stagingDir, index));
            return bundle;
        };
        const auto onArticle = [&](qsizetype number, const Article& article) {
            reportArticle(progress, number, count, article.title);
        };
        backup_document::write(sink, count, bundleAt, extras, packedAt, 2, onArticle);
    });
    zip.addFile(u"metadata.json"_s, metadata, packedAt, ZipFileWriter::Packing::Compressed);
    // Entries follow the order of the requests above, behind README.md and metadata.json.
    for (const StagedArticle& article : staged)
        addArticle(zip, article, packedAt);

    report(progress, kCompressing, compressingText());
    // Most of the reading and compressing happens here, so a failure can still surface at this
    // point.
    zip.close(closingProgress(progress));
}

} // namespace library_archive
