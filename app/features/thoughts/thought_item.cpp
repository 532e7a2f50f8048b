/*
 * Joins articles with their highlights and notes into one list sorted by time. Loading awaits the
 * articles, then the annotations, and hands both to a background task that does the joining and
 * sorting.
 */
#include "app/features/thoughts/thought_item.h"

#include "account/src/async/background_work.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_annotations.h"

#include <algorithm>

bool ThoughtItem::hasThought() const
{
    return thought && !thought->trimmed().isEmpty();
}

QList<ThoughtItem> buildThoughtItems(const QList<Article>& articles, const LibraryAnnotations& annotations)
{
    QList<ThoughtItem> items;
    for (const Article& article : articles) {
        // The loop goes over articles, so annotations whose article isn't in the list give no
        // item.
        for (const Highlight& highlight : annotations.highlights.value(article.id)) {
            items.append({.id = highlight.id,
                          .article = article,
                          .createdAt = highlight.createdAt,
                          .quote = highlight.quote,
                          .thought = highlight.note(),
                          .isArticleNote = false,
                          .color = highlight.color,
                          .anchor = highlight.percentage});
        }
        for (const ArticleNote& note : annotations.notes.value(article.id)) {
            // A note belongs to the whole article and has no quote, colour or place of its own; it
            // gets a fixed colour and the anchor 1.0, the end of the article.
            items.append({.id = note.id,
                          .article = article,
                          .createdAt = note.createdAt,
                          .quote = std::nullopt,
                          .thought = note.content,
                          .isArticleNote = true,
                          .color = HighlightColor::Red,
                          .anchor = 1.0});
        }
    }
    // The sort must be stable: without that, items with equal times could change places between
    // two loads.
    std::stable_sort(items.begin(), items.end(),
                     [](const ThoughtItem& a, const ThoughtItem& b) { return a.createdAt > b.createdAt; });
    return items;
}

QCoro::Task<QList<ThoughtItem>> loadThoughtItems(ArticleRepository& repository, AppDatabase& database)
{
    QCoro::Task<QList<Article>> listing = repository.list();
    QList<Article> articles = co_await std::move(listing);
    QCoro::Task<LibraryAnnotations> reading = readLibraryAnnotations(database);
    LibraryAnnotations annotations = co_await std::move(reading);
    QCoro::Task<QList<ThoughtItem>> building =
        runInBackground([articles = std::move(articles), annotations = std::move(annotations)] {
            return buildThoughtItems(articles, annotations);
        });
    co_return co_await std::move(building);
}
