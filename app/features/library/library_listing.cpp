#include "app/features/library/library_listing.h"

#include "app/core/database/app_database.h"
#include "app/core/database/reads_at_once.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_snapshot.h"
#include "app/features/library/library_store.h"
#include "app/features/library/recycle_bin.h"

#include <utility>
#include <vector>

QCoro::Task<LibraryListing> readLibraryListing(LibraryStore& store, CollectionStore& collections)
{
    struct Read {
        QList<Article> articles;
        std::vector<CollectionListing> collections;
        QHash<QString, QString> primaryCollectionNames;
        int recycleBinCount = 0;
    };
    QCoro::Task<Read> reading = store.database().run([](DbSession& session) {
        Read read;
        // The articles first, on the worker's own connection: they take longest, and spread
        // themselves further.
        reads_at_once::run(session,
                           {[&read](DbSession& s) { read.articles = readListedArticles(s); },
                            [&read](DbSession& s) { read.collections = CollectionStore::readListings(s); },
                            [&read](DbSession& s) {
                                read.primaryCollectionNames =
                                    CollectionStore::readPrimaryCollectionNamesOfLibrary(s);
                                read.recycleBinCount = RecycleBin::readRecycleBinCount(s);
                            }});
        return read;
    });
    Read read = co_await std::move(reading);
    QCoro::Task<QList<CollectionOverview>> finishing = collections.overviewsOf(std::move(read.collections));
    QList<CollectionOverview> overviews = co_await std::move(finishing);
    co_return LibraryListing{.articles = std::move(read.articles),
                             .collections = std::move(overviews),
                             .primaryCollectionNames = std::move(read.primaryCollectionNames),
                             .recycleBinCount = read.recycleBinCount};
}
