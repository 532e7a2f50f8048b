#pragma once

#include <QString>

class SqliteConnection;

// The tables of the library search's index. The index is derived from the articles and their files,
// never synced or backed up, so it lives beside the schema rather than in its versions: it is made
// when missing and made anew (every article queued again) when it is of another version or carries
// too many documents no article points at any more.
//
// - grams: an FTS5 table without stored text, positions or sizes; one document per indexing of an
//   article, its words the grams of the article's lower-case title, excerpt and file text.
// - docs: which document is an article's current one (a new document replaces it; the old one is
//   left behind, as SQLite can delete from a table without stored text only given the old words).
// - meta: the version, and the data folder whose files were indexed (a library copied or moved
//   elsewhere is indexed anew, as its files there may differ).
// - queue: articles whose document is missing or out of date; the search reads their files as it
//   always did. Triggers queue every new article and every change of its title, excerpt, file path
//   or content version, so a writer that forgets the index only makes the search slower; a purged
//   article (status below 0) loses its document and is not queued.
namespace SearchIndexSchema {

inline const QString kGrams = QStringLiteral("article_search_grams");
inline const QString kDocs = QStringLiteral("article_search_docs");
inline const QString kQueue = QStringLiteral("article_search_queue");
inline const QString kMeta = QStringLiteral("article_search_meta");

// The version of the grams: a change in what is indexed raises it.
constexpr int kVersion = 3;

// Brings the index's tables to the current version; runs on the worker as the file opens, after the
// schema steps.
void prepare(SqliteConnection& connection);

} // namespace SearchIndexSchema
