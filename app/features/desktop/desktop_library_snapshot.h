#pragma once

#include "app/features/desktop/desktop_article_filter.h"
#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class ArticleRepository;
class CollectionStore;
class RecycleBin;

// The numbers the sidebar shows beside its library entries.
struct DesktopArticleCounts {
    int all = 0;
    int unread = 0;
    int starred = 0;
    bool operator==(const DesktopArticleCounts&) const = default;
};

// What one reload of the workspace reads from the library.
struct DesktopLibrarySnapshot {
    // Every live article, as ArticleRepository::list gives them.
    QList<Article> articles;
    QList<CollectionOverview> collections;
    QHash<QString, QString> primaryCollectionNames;
    // The members and description of the section's collection; empty outside a collection.
    QSet<QString> collectionArticleIds;
    std::optional<QString> collectionDescription;
    int recycleBinCount = 0;
    // The section named a collection that no longer exists.
    bool collectionMissing = false;
    // Over `articles`, made on the thread pool while the rest is read.
    std::shared_ptr<DesktopArticleFilter> filter;
    DesktopArticleCounts counts;
};

// What the workspace derives from a snapshot for one section and search text, with the filter that
// the following keystrokes use.
struct DesktopLibraryView {
    QList<Article> visible;
    DesktopArticleCounts counts;
    std::shared_ptr<DesktopArticleFilter> filter;
};

// Reads the library's listing (articles, collections, their primary collection names and the
// recycle-bin count, at the same time) and, for a collection section, the collection's detail;
// the articles' filter and counts are made on the thread pool while the detail is read.
[[nodiscard]] QCoro::Task<DesktopLibrarySnapshot> loadDesktopLibrarySnapshot(ArticleRepository& repository,
                                                                             CollectionStore& collections,
                                                                             DesktopNavSection section);

DesktopArticleCounts countDesktopArticles(const QList<Article>& articles);

// The visible articles of a snapshot's filter, worked out on the thread pool so a large library
// does not hold up the UI thread, with the snapshot's counts and filter.
[[nodiscard]] QCoro::Task<DesktopLibraryView>
deriveDesktopLibraryView(std::shared_ptr<DesktopArticleFilter> filter, DesktopArticleCounts counts,
                         DesktopNavSection section, QSet<QString> collectionArticleIds, QString query);
