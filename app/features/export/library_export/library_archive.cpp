#include "app/features/export/library_export/library_archive.h"

#include "app/features/export/library_export/backup_document.h"
#include "app/features/export/library_export/export_texts.h"
#include "app/features/export/library_export/zip_file_writer.h"

#include <QFileInfo>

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
        const double fraction = kCompressing + (1.0 - kCompressing) * done;
        progress(std::min(fraction, 1.0), fraction < kWriting ? compressingText() : writingText());
    };
}

void addArticle(ZipFileWriter& zip, ArticleExportBundle& bundle, const QDateTime& packedAt)
{
    const QString& id = bundle.article.id;
    if (bundle.content && !bundle.content->isEmpty()) {
        zip.addBytes(articleEntry(id, u"content.md"_s),
                     export_texts::articleContentMarkdown(bundle.article, *bundle.content).toStdString(),
                     packedAt);
    }
    bundle.content.reset();
    if (export_texts::hasNotes(bundle)) {
        zip.addBytes(articleEntry(id, u"notes.md"_s),
                     export_texts::singleArticleNotesMarkdown(bundle).toStdString(), packedAt);
    }
    for (const QString& image : bundle.imageFiles) {
        const QFileInfo file(image);
        if (!file.isFile() || file.isSymLink())
            continue;
        zip.addFile(articleEntry(id, u"images/"_s + file.fileName()), image, packedAt);
    }
}

} // namespace

QString articleEntry(const QString& articleId, const QString& fileName)
{
    return u"articles/article_"_s + articleId + u'/' + fileName;
}

void write(const QString& path, QList<ArticleExportBundle> bundles, const LibraryExtras& extras,
           const QDateTime& packedAt, const ExportProgress& progress)
{
    using namespace export_progress;
    ZipFileWriter zip(path);
    zip.addBytes(u"README.md"_s, export_texts::archiveReadme(bundles, packedAt).toStdString(), packedAt);

    report(progress, kDocument, documentText());
    zip.addBytes(u"metadata.json"_s,
                 backup_document::encode(backup_document::build(bundles, extras, packedAt)), packedAt);

    const qsizetype count = bundles.size();
    for (qsizetype i = 0; i < count; ++i) {
        reportArticle(progress, i + 1, count, bundles[i].article.title);
        addArticle(zip, bundles[i], packedAt);
    }

    report(progress, kCompressing, compressingText());
    zip.close(closingProgress(progress));
}

} // namespace library_archive
