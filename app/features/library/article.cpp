/*
 * Maps the stored numbers of an articles row to enums, and a whole row to an Article. Codes the
 * switches do not know fall back to a default instead of failing, so an odd number never stops a
 * row from loading. Article::fromRow takes a complete row while article_columns::read takes a
 * select's columns; both fill the same fields, so a change to one mapping belongs in the other
 * too.
 */
#include "app/features/library/article.h"

#include "app/core/database/epoch_local_times.h"
#include "app/core/database/tables/articles_table.h"

using namespace Qt::StringLiterals;

ArticleStatus articleStatusFromCode(qint64 code)
{
    switch (code) {
    case 1:
        return ArticleStatus::Reading;
    case 2:
        return ArticleStatus::Read;
    default:
        return ArticleStatus::Unread;
    }
}

QString articleStatusName(ArticleStatus status)
{
    switch (status) {
    case ArticleStatus::Reading:
        return u"reading"_s;
    case ArticleStatus::Read:
        return u"read"_s;
    case ArticleStatus::Unread:
        // Listed without a default so that a compiler can warn when an enumerator is added.
        break;
    }
    return u"unread"_s;
}

ArticleStatus toggledReadStatus(ArticleStatus status)
{
    // Reading counts as not read, so two toggles take a half-read article to Read and then Unread,
    // never back to Reading.
    return status == ArticleStatus::Read ? ArticleStatus::Unread : ArticleStatus::Read;
}

ImageStatus imageStatusFromCode(qint64 code)
{
    switch (code) {
    case 1:
        return ImageStatus::Local;
    case 2:
        return ImageStatus::Partial;
    default:
        return ImageStatus::None;
    }
}

Article Article::copyWith(std::optional<ArticleStatus> newStatus, std::optional<double> newReadProgress,
                          std::optional<bool> newStarred) const
{
    Article copy = *this;
    // Only an empty optional keeps the old value: a given 0.0 or false is written. Revision and
    // updatedAt stay as they were.
    copy.status = newStatus.value_or(status);
    copy.readProgress = newReadProgress.value_or(readProgress);
    copy.starred = newStarred.value_or(starred);
    return copy;
}

Article Article::fromRow(const ArticleRow& row)
{
    // The same local times as the lists read (article_columns).
    const EpochLocalTimes times;
    Article article;
    article.id = row.id;
    article.url = row.url;
    article.title = row.title;
    article.author = row.author;
    article.source = ArticleSource::fromName(row.source).value_or(ArticleSource::Generic);
    article.contentPath = row.contentPath;
    article.excerpt = row.excerpt;
    article.coverImage = row.coverImage;
    article.publishedAt = row.publishedAt;
    article.status = articleStatusFromCode(row.status);
    article.readProgress = row.readProgress;
    article.starred = row.starred == 1;
    article.savedAt = times.at(row.savedAt);
    if (row.lastReadAt)
        article.lastReadAt = times.at(*row.lastReadAt);
    article.imageStatus = imageStatusFromCode(row.imageStatus);
    article.revision = row.revision;
    article.updatedAt = row.updatedAt;
    article.isRemoved = row.isRemoved;
    return article;
}

ArticleRowState rowStateOf(const ArticleRow& row)
{
    if (!row.isRemoved)
        return ArticleRowState::Live;
    // Looks at the raw number, since articleStatusFromCode would turn a negative status into
    // Unread.
    return row.status < 0 ? ArticleRowState::Tombstone : ArticleRowState::InRecycleBin;
}
