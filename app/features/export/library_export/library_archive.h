#pragma once

#include "app/features/export/library_export/article_export_bundle.h"
#include "app/features/export/library_export/export_progress.h"
#include "app/features/export/library_export/library_extras.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The full-library ZIP archive: README.md, metadata.json (the backup document), then per article
// content.md, notes.md and its images, article by article. Each article's files are read once,
// while the document is written; its texts are staged as files beside the archive, and every
// entry is streamed from its file when the archive is written, so a large library is never held
// in memory. An image that is gone by the time its article is packed is left out.
namespace library_archive {

// The entry name of an article's file, e.g. "articles/article_<id>/content.md".
QString articleEntry(const QString& articleId, const QString& fileName);

// Writes the archive to `path` (blocking: call off the UI thread), reporting 0.2 to 1.0 through
// `progress` on this thread. `bundles` hold the rows; the files are read from each article's folder
// under `dataDir`. Throws UserFacingError.
void write(const QString& path, const QList<ArticleExportBundle>& bundles, const QString& dataDir,
           const LibraryExtras& extras, const QDateTime& packedAt, const ExportProgress& progress);

} // namespace library_archive
