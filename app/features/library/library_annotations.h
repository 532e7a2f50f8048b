#pragma once

#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class AppDatabase;
class Clock;
class DbSession;

// The annotations of the whole library, by article id.
struct LibraryAnnotations {
    QHash<QString, QList<Highlight>> highlights;
    QHash<QString, QList<ArticleNote>> notes;
};

// Every live highlight (with its thoughts and threads) and live article note, by article id, each
// list in the order of AnnotationStore::highlightsOf and articleNotesOf: one read for the whole
// library instead of one per article. Rows of articles in the recycle bin come along; the caller
// keeps those of the articles it lists.
[[nodiscard]] QCoro::Task<LibraryAnnotations> readLibraryAnnotations(AppDatabase& database);
// The same read with `session` on the database worker, for a job that reads more beside it.
LibraryAnnotations readLibraryAnnotations(DbSession& session, const Clock& clock);
// The annotations of the articles with these ids only, in the same orders, read with `session` a
// slice of articles at a time: no more rows in memory at once than a slice has.
LibraryAnnotations readAnnotationsOf(DbSession& session, const QStringList& articleIds, const Clock& clock);
