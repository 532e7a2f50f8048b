#include "app/features/desktop/desktop_library_snapshot.h"

#include "account/src/async/background_work.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/library/article_repository.h"

#include <QStringList>

QCoro::Task<DesktopLibrarySnapshot> loadDesktopLibrarySnapshot(ArticleRepository& repository,
                                                               DesktopNavSection section)
{
    DesktopLibrarySnapshot snapshot;
    QCoro::Task<QList<Article>> listing = repository.list();
    snapshot.articles = co_await std::move(listing);
    QCoro::Task<QList<CollectionOverview>> collections = repository.listCollections();
    snapshot.collections = co_await std::move(collections);
    QStringList ids;
    ids.reserve(snapshot.articles.size());
    for (const Article& article : std::as_const(snapshot.articles))
        ids.append(article.id);
    QCoro::Task<QHash<QString, QString>> names = repository.primaryCollectionNames(std::move(ids));
    snapshot.primaryCollectionNames = co_await std::move(names);
    QCoro::Task<int> binned = repository.recycleBinCount();
    snapshot.recycleBinCount = co_await std::move(binned);

    if (section.kind() == DesktopNavKind::Collection && section.collectionId()) {
        QCoro::Task<std::optional<CollectionDetail>> reading =
            repository.collectionDetail(*section.collectionId());
        const std::optional<CollectionDetail> detail = co_await std::move(reading);
        if (!detail) {
            snapshot.collectionMissing = true;
        } else {
            for (const Article& article : detail->articles)
                snapshot.collectionArticleIds.insert(article.id);
            snapshot.collectionDescription = detail->collection.description;
        }
    }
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

QCoro::Task<DesktopLibraryView> deriveDesktopLibraryView(QList<Article> articles, DesktopNavSection section,
                                                         QSet<QString> collectionArticleIds, QString query)
{
    QCoro::Task<DesktopLibraryView> deriving =
        runInBackground([articles = std::move(articles), section, ids = std::move(collectionArticleIds),
                         query = std::move(query)] {
            DesktopLibraryView view;
            view.visible = filterAndSortDesktopArticles(articles, section, ids, query);
            view.counts = countDesktopArticles(articles);
            return view;
        });
    co_return co_await std::move(deriving);
}
