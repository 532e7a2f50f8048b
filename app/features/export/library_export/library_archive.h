#pragma once

#include "app/features/export/library_export/article_export_bundle.h"
#include "app/features/export/library_export/export_progress.h"
#include "app/features/export/library_export/library_extras.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The full-library ZIP archive: README.md, metadata.json (the backup document), then per article
// content.md, notes.md and its images, article by article. Images are streamed from their files
// when the archive is written, never held in memory; an image that is gone by the time its
// article is packed is left out.
namespace library_archive {

// The entry name of an article's file, e.g. "articles/article_<id>/content.md".
QString articleEntry(const QString& articleId, const QString& fileName);

// Writes the archive to `path` (blocking: call off the UI thread), reporting 0.2 to 1.0 through
// `progress` on this thread. `bundles` is consumed: each article's text is let go once packed.
// Throws UserFacingError.
void write(const QString& path, QList<ArticleExportBundle> bundles, const LibraryExtras& extras,
           const QDateTime& packedAt, const ExportProgress& progress);

} // namespace library_archive
