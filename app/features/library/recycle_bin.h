#pragma once

#include "app/features/library/library_store.h"
#include "app/features/library/recycle_bin_item.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DbSession;

// The recycle bin: a binned article is purged 30 days after its last change, at start-up and at
// each listing. A purge deletes annotations, links and folder and leaves the row as a tombstone.
// Each write ends with the library's change announcement and logs its event. Used from the UI
// thread; statements run on the database's worker.
class RecycleBin {
public:
    explicit RecycleBin(LibraryStore& store);

    // Any article, live or binned.
    [[nodiscard]] QCoro::Task<> purge(QString id);
    // Purges what has been in the bin for 30 days by `now` (default: the clock's now); the count.
    [[nodiscard]] QCoro::Task<int> purgeExpiredRecycleBin(std::optional<QDateTime> now = std::nullopt);
    // After the expiry: the binned articles, most recently deleted first.
    [[nodiscard]] QCoro::Task<QList<RecycleBinItem>> listRecycleBin();
    [[nodiscard]] QCoro::Task<int> emptyRecycleBin();
    [[nodiscard]] QCoro::Task<int> recycleBinCount();
    // The same, for a job on the database worker.
    static int readRecycleBinCount(DbSession& session);

private:
    // Purges, in one transaction, the articles that `pick` chooses there, then deletes their
    // folders; the ids purged.
    QCoro::Task<QStringList> purgeArticles(std::function<QStringList(DbSession&)> pick);

    LibraryStore& store_;
};
