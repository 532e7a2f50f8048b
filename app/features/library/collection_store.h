#pragma once

#include "app/core/database/tables/collections_tables.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"
#include "app/features/library/collections/collection_cover_cache.h"
#include "app/features/library/library_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class DbSession;
class Preferences;

// A live collection as read from the database, before its cover is worked out.
struct CollectionListing {
    CollectionRow row;
    QList<CollectionCoverMember> members;
    QList<Article> preview;
};

// Collections: named groups of articles. A deleted collection stays as a removed row (the sync
// tombstone) without links or cover choice. Only live members count: an article in the recycle bin
// keeps its links and drops out of counts, previews and covers until it is restored. Each write runs
// in one transaction (a link change touches its collection in it), then ends with the library's
// change announcement and logs its event. Used from the UI thread; statements run on the database's
// worker.
class CollectionStore {
public:
    // `preferences` keeps the cover choices; it outlives the store.
    CollectionStore(LibraryStore& store, Preferences& preferences);
    ~CollectionStore();
    CollectionStore(const CollectionStore&) = delete;
    CollectionStore& operator=(const CollectionStore&) = delete;

    // Name and description stored trimmed; the id is "col-" and a unique millisecond.
    [[nodiscard]] QCoro::Task<Collection> createCollection(QString name, QString description = {});
    // Nothing for an unknown or removed collection.
    [[nodiscard]] QCoro::Task<> renameCollection(QString id, QString name, QString description);
    [[nodiscard]] QCoro::Task<> deleteCollection(QString id);
    // Nothing when the link exists; neither side is checked.
    [[nodiscard]] QCoro::Task<> addToCollection(QString articleId, QString collectionId);
    // The same for several articles in one commit.
    [[nodiscard]] QCoro::Task<> addAllToCollection(QStringList articleIds, QString collectionId);
    [[nodiscard]] QCoro::Task<> removeFromCollection(QString articleId, QString collectionId);
    // The article's live collections, the one it joined last first.
    [[nodiscard]] QCoro::Task<QList<Collection>> collectionsOfArticle(QString articleId);
    // Live collections, most recently changed first, each with its count, cover and preview.
    [[nodiscard]] QCoro::Task<QList<CollectionOverview>> listCollections();
    [[nodiscard]] QCoro::Task<std::optional<CollectionDetail>> collectionDetail(QString id);
    // Article id → the name of the live collection it joined last; one statement per page.
    [[nodiscard]] QCoro::Task<QHash<QString, QString>> primaryCollectionNames(QStringList articleIds);
    // The same for every live article, without a list of their ids: it can be asked beside the
    // article list.
    [[nodiscard]] QCoro::Task<QHash<QString, QString>> primaryCollectionNamesOfLibrary();
    // None (automatic), CollectionCoverCodec::kNoCover, or a path under the articles folder.
    [[nodiscard]] QCoro::Task<std::optional<QString>> getCollectionCoverPreference(QString collectionId);
    // None or "" for the automatic cover. Throws std::invalid_argument, writing nothing, for a path
    // that is no image of the library's article folders.
    [[nodiscard]] QCoro::Task<> setCollectionCoverPreference(QString collectionId,
                                                             std::optional<QString> path);
    // The local images of the live members, each once.
    [[nodiscard]] QCoro::Task<QStringList> collectionCandidateImages(QString collectionId);

    // The two reads of listCollections and primaryCollectionNamesOfLibrary, for a job on the
    // database worker that reads them beside others; overviewsOf finishes the listings.
    static std::vector<CollectionListing> readListings(DbSession& session);
    static QHash<QString, QString> readPrimaryCollectionNamesOfLibrary(DbSession& session);
    [[nodiscard]] QCoro::Task<QList<CollectionOverview>>
    overviewsOf(std::vector<CollectionListing> collections);

private:
    // The covers of these collections from these inputs: those resolved before from the same
    // inputs as they were, the others resolved off the UI thread.
    QCoro::Task<std::vector<std::optional<QString>>> coversOf(QStringList collectionIds,
                                                              std::vector<CollectionCoverInputs> inputs);

    LibraryStore& store_;
    AppDatabase& database_;
    Preferences& preferences_;
    std::unique_ptr<CollectionCoverCache> coverCache_;
};
