#pragma once

#include "app/features/library/article.h"
#include "app/features/library/library_annotations.h"

#include <QCoro/QCoroTask>
#include <QList>

class AppDatabase;
class Clock;
class DbSession;

// The live library as one read transaction saw it: no write lands between the articles and their
// annotations. What the exports, the backups and the agent snapshot are made from.
struct LibrarySnapshot {
    // The articles not in the recycle bin, in ArticleRepository::list's order.
    QList<Article> articles;
    // Their annotations, in readLibraryAnnotations' orders; none of articles in the recycle bin.
    LibraryAnnotations annotations;
};

// ArticleRepository::list's articles, read with `session` on the database worker.
QList<Article> readListedArticles(DbSession& session);
// The snapshot, read with `session` on the database worker: inside the caller's transaction, so
// that whatever else the caller reads there belongs to the same moment.
LibrarySnapshot readLibrarySnapshot(DbSession& session, const Clock& clock);
// The snapshot in a transaction of its own; completes on the caller's thread.
[[nodiscard]] QCoro::Task<LibrarySnapshot> readLibrarySnapshot(AppDatabase& database);
