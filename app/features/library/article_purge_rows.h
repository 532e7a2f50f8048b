#pragma once

#include "app/core/database/tables/articles_table.h"

#include <QString>
#include <QStringList>

class DbSession;

// A purged article: its row left as the tombstone that carries the purge to other devices. Final:
// it never returns to the recycle bin nor to the library.
inline bool isPurgedTombstone(const ArticleRow& row)
{
    return row.isRemoved && row.status < 0;
}

// Deletes what a purge takes besides the article's row: its highlights with their thoughts and AI
// threads, its article notes and its collection links. Answers the collections that lost it.
QStringList removePurgedArticleRows(DbSession& session, const QString& id);
