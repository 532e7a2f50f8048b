/*
 * Turns an article or a search hit into the plain texts and flags that a list row draws, so
 * nothing here paints.
 */
#include "app/features/desktop/article_list/desktop_article_list_row.h"

#include "app/features/desktop/article_list/desktop_article_list_row_date.h"

#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

bool desktopArticleRowShowsProgress(double progress)
{
    // Both bounds are exclusive: 0.03 and 0.98 themselves show no bar.
    return progress > 0.03 && progress < 0.98;
}

DesktopSearchHitLine desktopSearchHitLine(const ArticleSearchResult& hit)
{
    // A body hit without a snippet also falls through to the excerpt, whose line breaks
    // simplified() folds into single spaces.
    if (hit.field == ArticleMatchField::Content && hit.snippet)
        return {u"正文命中"_s, *hit.snippet};
    return {QString(), hit.article.excerpt.simplified()};
}

DesktopArticleRowContent desktopArticleRowContent(const Article& article, const QString& collectionName,
                                                  const QDateTime& now)
{
    DesktopArticleRowContent content;
    content.title = article.title;
    content.unread = article.status == ArticleStatus::Unread;
    content.starred = article.starred;
    QStringList meta{article.source.label()};
    const QString author = article.author.trimmed();
    // A blank author is left out, otherwise the joined line would hold two separators in a row.
    if (!author.isEmpty())
        meta.append(author);
    meta.append(desktopArticleRowDate(article.savedAt, now));
    content.meta = meta.join(u" · "_s);
    if (!collectionName.trimmed().isEmpty())
        content.chip = collectionName;
    if (desktopArticleRowShowsProgress(article.readProgress))
        content.progress = std::clamp(article.readProgress, 0.0, 1.0);
    return content;
}
