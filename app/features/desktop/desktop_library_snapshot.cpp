/*
 * Reads the library into one snapshot and derives the visible list from it, with the heavy work on
 * background threads. Loading overlaps its steps: the listing and a collection's detail are read
 * together, then the filter is built while the detail is still being awaited. The filter made
 * there goes into deriveDesktopLibraryView and comes back in its result, so its remembered answers
 * can serve the next query.
 */
#include "app/features/desktop/desktop_library_snapshot.h"

#include "account/src/async/background_work.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_listing.h"

#include <optional>

QCoro::Task<DesktopLibrarySnapshot> loadDesktopLibrarySnapshot(ArticleRepository& repository,
                                                               CollectionStore& collectionStore,
                                                               DesktopNavSection section)
{
    DesktopLibrarySnapshot snapshot;
    // A QCoro task starts running when it is called, not when it is awaited. Starting the detail
    // before the first co_await is what lets both reads overlap.
    QCoro::Task<LibraryListing> listing = readLibraryListing(repository.store(), collectionStore);
    std::optional<QCoro::Task<std::optional<CollectionDetail>>> detailing;
    // A collection section without an id starts no detail read: the member ids stay empty and
    // collectionMissing stays false.
    if (section.kind() == DesktopNavKind::Collection && section.collectionId())
        detailing.emplace(collectionStore.collectionDetail(*section.collectionId()));
    LibraryListing read = co_await std::move(listing);
    snapshot.articles = std::move(read.articles);
    snapshot.collections = std::move(read.collections);
    snapshot.primaryCollectionNames = std::move(read.primaryCollectionNames);
    snapshot.recycleBinCount = read.recycleBinCount;
    struct Filtering {
        std::shared_ptr<DesktopArticleFilter> filter;
        DesktopArticleCounts counts;
    };
    // Started here, awaited last: it runs while the database answers the collection's members.
    QCoro::Task<Filtering> filtering = runInBackground([articles = snapshot.articles] {
        // The captured list is an implicitly shared copy, so the worker reads the same rows
        // without duplicating them and does not depend on the snapshot.
        return Filtering{std::make_shared<DesktopArticleFilter>(articles), countDesktopArticles(articles)};
    });

    if (detailing) {
        const std::optional<CollectionDetail> detail = co_await std::move(*detailing);
        // A vanished collection does not abort the load: the articles, filter and counts are still
        // delivered along with the flag.
        if (!detail) {
            snapshot.collectionMissing = true;
        } else {
            for (const Article& article : detail->articles)
                snapshot.collectionArticleIds.insert(article.id);
            snapshot.collectionDescription = detail->collection.description;
        }
    }
    Filtering made = co_await std::move(filtering);
    snapshot.filter = std::move(made.filter);
    snapshot.counts = made.counts;
    co_return snapshot;
}

DesktopArticleCounts countDesktopArticles(const QList<Article>& articles)
{
    DesktopArticleCounts counts;
    counts.all = int(articles.size());
    for (const Article& article : articles) {
        // The counts overlap: an article that is both unread and starred raises both, so unread
        // and starred may add up to more than all.
        if (article.status == ArticleStatus::Unread)
            ++counts.unread;
        if (article.starred)
            ++counts.starred;
    }
    return counts;
}

QCoro::Task<DesktopLibraryView> deriveDesktopLibraryView(std::shared_ptr<DesktopArticleFilter> filter,
                                                         DesktopArticleCounts counts,
                                                         DesktopNavSection section,
                                                         QSet<QString> collectionArticleIds, QString query)
{
    QCoro::Task<QList<Article>> deriving =
        runInBackground([filter, section, ids = std::move(collectionArticleIds), query = std::move(query)] {
            // The worker holds its own reference to the filter, which therefore lives until the
            // call ends. visible() is not const: it may update the remembered answers on this
            // thread.
            return filter->visible(section, ids, query);
        });
    QList<Article> visible = co_await std::move(deriving);
    // The counts pass through untouched, so they do not shrink with the section or the query.
    co_return DesktopLibraryView{std::move(visible), counts, std::move(filter)};
}
