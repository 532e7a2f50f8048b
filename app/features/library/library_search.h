#pragma once

#include "app/features/library/article_search.h"
#include "app/features/library/library_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

// The full-text search of the library's live articles. Read only; used from the UI thread, the
// statements run on the database's worker and the files are matched on the thread pool.
class LibrarySearch {
public:
    explicit LibrarySearch(LibraryStore& store);

    // Live articles in library order whose title, excerpt or file text contains the trimmed query,
    // case-blind; at most one hit each. The files are read off the UI thread.
    [[nodiscard]] QCoro::Task<QList<ArticleSearchResult>> search(QString query);

private:
    LibraryStore& store_;
    // Expires with the search: a search resuming from the thread pool afterwards stops there.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
