#pragma once

#include "app/features/export/library_export/article_export_bundle.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <string_view>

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
// Receives a text piece by piece, as UTF-8.
using TextSink = std::function<void(std::string_view)>;
// The bundle of article `index`, with its files read (when needed) only now.
using BundleAt = std::function<ArticleExportBundle(qsizetype index)>;

// All highlights and thoughts of the library as one Markdown file, built at `now`.
QString notesMarkdown(const QList<ArticleExportBundle>& bundles, const QDateTime& now);
// The same text handed to `sink` article by article (it needs no files): only one article's part is
// ever held.
void writeNotesMarkdown(const TextSink& sink, const QList<ArticleExportBundle>& bundles,
                        const QDateTime& now);
// The reading list: byte-order mark, header and one line of twelve fields per article.
QString readingListCsv(const QList<ArticleExportBundle>& bundles);
// The same handed to `sink` line by line, each article's files read only for its line.
void writeReadingListCsv(const TextSink& sink, qsizetype articleCount, const BundleAt& bundleAt);

} // namespace export_texts
