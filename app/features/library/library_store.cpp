// The library's shared parts: the data folder, the id counter, the write bookkeeping and the change
// announcement.
#include "app/features/library/library_store.h"

#include "account/src/log/caught_exception.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/unique_millis.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ArticleRepository"_s;

QCoro::Task<QString> defaultDirResolver()
{
    return AppStoragePaths::resolveDataDirectory();
}

// A hook belongs to the sync side; its failure must not turn a committed write into a failed one.
void callHook(const std::function<void()>& hook, const QString& name)
{
    if (!hook)
        return;
    try {
        hook();
    } catch (const std::exception&) {
        logCaught(kTag, name + u" failed"_s);
    }
}

} // namespace

LibraryStore::LibraryStore(AppDatabase& database, UniqueMillis& uniqueMillis, Clock* clock,
                           DataDirResolver dataDirResolver)
    : database_(database)
    , uniqueMillis_(uniqueMillis)
    , clock_(clock != nullptr ? *clock : database.clock())
    , dataDirResolver_(dataDirResolver ? std::move(dataDirResolver) : defaultDirResolver)
{}

QCoro::Task<std::optional<QString>> LibraryStore::articleDir(QString id)
{
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    co_return AppStoragePaths::articleDirectory(dataDir, id);
}

qint64 LibraryStore::uniqueMs()
{
    return uniqueMillis_.next(clock_.nowMs());
}

ArticlesCompanion LibraryStore::writeBookkeeping() const
{
    ArticlesCompanion changes;
    changes.syncStatus = u"pending"_s;
    changes.updatedAt = isoOffsetText(clock_.now());
    return changes;
}

void LibraryStore::setChangeHooks(LibraryChangeHooks hooks)
{
    hooks_ = std::move(hooks);
}

LibraryStore::ListenerId LibraryStore::addChangeListener(ChangeListener listener)
{
    const ListenerId id = nextListenerId_++;
    changeListeners_.emplace_back(id, std::move(listener));
    return id;
}

LibraryStore::ListenerId LibraryStore::addChangeListener(std::function<void()> listener)
{
    return addChangeListener([listener = std::move(listener)](const LibraryChange&) { listener(); });
}

void LibraryStore::removeChangeListener(ListenerId id)
{
    const auto found = std::find_if(changeListeners_.begin(), changeListeners_.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    if (found != changeListeners_.end())
        changeListeners_.erase(found);
}

void LibraryStore::notifyDataChanged(const LibraryChange& change)
{
    callHook(hooks_.scheduleAgentPush, u"agent push schedule"_s);
    // A run's own pulls must not start the next run; the run asks for a follow-up where needed.
    if (!change.pulledBySync)
        callHook(hooks_.scheduleAutoSync, u"auto sync schedule"_s);
    // A listener that adds or removes listeners changes the next announcement, not this one.
    const auto listeners = changeListeners_;
    for (const auto& entry : listeners) {
        try {
            entry.second(change);
        } catch (...) {
            // A failing listener is skipped; the others and the write go on.
            logCaught(kTag, u"change listener failed"_s);
        }
    }
}
