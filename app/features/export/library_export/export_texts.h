#pragma once

#include "app/features/export/library_export/article_export_bundle.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The Markdown and CSV texts of the exports. Only highlights that are not AI query traces are
// listed or counted here.
namespace export_texts {

// The archive's index: a heading, the archive time and count, then one line per article linking
// its content.md (also when the archive holds none for it).
QString archiveReadme(const QList<ArticleExportBundle>& bundles, const QDateTime& archivedAt);
// content.md: front matter (title, author, source, URL, saved time, progress), an empty line, the
// stored Markdown and a line feed.
QString articleContentMarkdown(const Article& article, const QString& markdown);
// Whether the article gets a notes.md in the archive.
bool hasNotes(const ArticleExportBundle& bundle);
// notes.md of one article.
QString singleArticleNotesMarkdown(const ArticleExportBundle& bundle);
// All highlights and thoughts of the library as one Markdown file, built at `now`.
QString notesMarkdown(const QList<ArticleExportBundle>& bundles, const QDateTime& now);
// The reading list: byte-order mark, header and one line of twelve fields per article.
QString readingListCsv(const QList<ArticleExportBundle>& bundles);

} // namespace export_texts
