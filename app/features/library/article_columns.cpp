/*
 * Builds the column list of an article select and reads a result row back into an Article. The two
 * sides are tied by position alone: names() fixes the order, selectList() writes it into the SQL,
 * and read() walks it one column at a time. A column added, dropped or moved must change in both
 * places, and in kSavedAtColumn when it stands before saved_at.
 */
#include "app/features/library/article_columns.h"

#include "app/core/database/epoch_local_times.h"
#include "app/core/database/sqlite_statement.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace article_columns {

namespace {

// In the order read() takes them; saved_at at kSavedAtColumn.
const QStringList& names()
{
    static const QStringList list = {u"id"_s,       u"url"_s,           u"title"_s,
                                     u"author"_s,   u"source"_s,        u"content_path"_s,
                                     u"excerpt"_s,  u"cover_image"_s,   u"published_at"_s,
                                     u"status"_s,   u"read_progress"_s, u"starred"_s,
                                     u"saved_at"_s, u"last_read_at"_s,  u"image_status"_s,
                                     u"revision"_s, u"updated_at"_s,    u"is_removed"_s};
    return list;
}

} // namespace

QString selectList(QStringView alias)
{
    QStringList columns;
    for (const QString& name : names())
        columns.append(alias.isEmpty() ? QString(u'"' + name + u'"')
                                       : QString(u'"' + alias + u"\".\""_s + name + u'"'));
    return columns.join(u", "_s);
}

Article read(const Statement& statement, int firstColumn, const EpochLocalTimes& times)
{
    // Other columns may come first in the select: with firstColumn 2, saved_at is read from 2 + 12
    // = 14.
    int column = firstColumn;
    Article article;
    article.id = statement.text(column++);
    article.url = statement.text(column++);
    article.title = statement.text(column++);
    article.author = statement.text(column++);
    article.source = ArticleSource::fromName(statement.text(column++)).value_or(ArticleSource::Generic);
    article.contentPath = statement.optionalText(column++);
    article.excerpt = statement.text(column++);
    article.coverImage = statement.optionalText(column++);
    article.publishedAt = statement.optionalText(column++);
    article.status = articleStatusFromCode(statement.int64(column++));
    article.readProgress = statement.real(column++);
    article.starred = statement.int64(column++) == 1;
    article.savedAt = times.at(statement.int64(column++));
    // The step to the next column happens in the condition, so a null here still leaves
    // image_status correctly aligned.
    if (const std::optional<qint64> lastReadAt = statement.optionalInt64(column++))
        article.lastReadAt = times.at(*lastReadAt);
    article.imageStatus = imageStatusFromCode(statement.int64(column++));
    article.revision = statement.int64(column++);
    article.updatedAt = statement.text(column++);
    article.isRemoved = statement.int64(column++) != 0;
    return article;
}

} // namespace article_columns
