#include "app/features/desktop/desktop_library_snapshot.h"

#include "account/src/async/background_work.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/recycle_bin.h"

#include <optional>

QCoro::Task<DesktopLibrarySnapshot> loadDesktopLibrarySnapshot(ArticleRepository& repository,
                                                               CollectionStore& collectionStore,
                                                               RecycleBin& recycleBin,
                                                               DesktopNavSection section)
{
    DesktopLibrarySnapshot snapshot;
    // Asked together, in this order: the database answers one after the other without waiting for
    // a turn of this thread in between. A task left behind by a failure finishes on its own.
    QCoro::Task<QList<Article>> listing = repository.list();
    QCoro::Task<QList<CollectionOverview>> collections = collectionStore.listCollections();
    QCoro::Task<QHash<QString, QString>> names = collectionStore.primaryCollectionNamesOfLibrary();
    QCoro::Task<int> binned = recycleBin.recycleBinCount();
    std::optional<QCoro::Task<std::optional<CollectionDetail>>> detailing;
    if (section.kind() == DesktopNavKind::Collection && section.collectionId())
        detailing.emplace(collectionStore.collectionDetail(*section.collectionId()));
    snapshot.articles = co_await std::move(listing);
    struct Filtering {
        std::shared_ptr<DesktopArticleFilter> filter;
        DesktopArticleCounts counts;
    };
    // Started here, awaited last: it runs while the database answers the rest.
    QCoro::Task<Filtering> filtering = runInBackground([articles = snapshot.articles] {
        return Filtering{std::make_shared<DesktopArticleFilter>(articles), countDesktopArticles(articles)};
    });
    snapshot.collections = co_await std::move(collections);
    snapshot.primaryCollectionNames = co_await std::move(names);
    snapshot.recycleBinCount = co_await std::move(binned);

    if (detailing) {
        const std::optional<CollectionDetail> detail = co_await std::move(*detailing);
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
            return filter->visible(section, ids, query);
        });
    QList<Article> visible = co_await std::move(deriving);
    co_return DesktopLibraryView{std::move(visible), counts, std::move(filter)};
}
