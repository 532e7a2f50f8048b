#pragma once

#include "app/features/library/library_change.h"
#include "app/features/library/library_change_hooks.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppDatabase;
class Clock;
class UniqueMillis;
struct ArticlesCompanion;

using DataDirResolver = std::function<QCoro::Task<QString>()>;

// What every part of the library works with: its database, its clock, its data folder, the one
// counter of ids and write times, and the change announcement that ends every committed write.
// Used from the UI thread.
class LibraryStore {
public:
    using ChangeListener = std::function<void(const LibraryChange&)>;
    using ListenerId = quint64;

    // `clock` null: the database's; `dataDirResolver` empty: AppStoragePaths::resolveDataDirectory.
    LibraryStore(AppDatabase& database, UniqueMillis& uniqueMillis, Clock* clock,
                 DataDirResolver dataDirResolver);
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    AppDatabase& database() { return database_; }
    Clock& clock() { return clock_; }
    // Where this library lives; the reader builds its pages in the article folders there.
    const DataDirResolver& dataDirResolver() const { return dataDirResolver_; }
    // "<data dir>/articles/<id>", not created here; none for an id that cannot name a folder.
    QCoro::Task<std::optional<QString>> articleDir(QString id);
    // A millisecond of the library's one counter: never the same twice.
    qint64 uniqueMs();
    // The sync bookkeeping that goes with every local write of an article row: status "pending",
    // updated_at now as local ISO text with its offset (the revision is raised by the update).
    ArticlesCompanion writeBookkeeping() const;

    // The change announcement: the agent push timer, the auto-sync timer (except for rows a sync
    // run pulled), then the change listeners. Set once by the bootstrap.
    void setChangeHooks(LibraryChangeHooks hooks);
    // Listeners are called in the order they were added, on every committed change; one that
    // throws is logged and skipped. The same callback may be added twice.
    ListenerId addChangeListener(ChangeListener listener);
    // For a listener that does the same whatever changed.
    ListenerId addChangeListener(std::function<void()> listener);
    void removeChangeListener(ListenerId id);
    // Called by every writer of the library after its commit, the sync runs included.
    void notifyDataChanged(const LibraryChange& change = {});

private:
    AppDatabase& database_;
    UniqueMillis& uniqueMillis_;
    Clock& clock_;
    DataDirResolver dataDirResolver_;
    LibraryChangeHooks hooks_;
    std::vector<std::pair<ListenerId, ChangeListener>> changeListeners_;
    ListenerId nextListenerId_ = 1;
};
