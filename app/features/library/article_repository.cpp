// The repository's core: construction, ids, the change announcement and the write bookkeeping.
#include "app/features/library/article_repository.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"

#include <QSet>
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

ArticleRepository::ArticleRepository(AppDatabase& database, std::unique_ptr<ParseService> parseService,
                                     ArticleRepositoryServices services, ArticleRepositoryOptions options)
    : database_(database)
    , parseService_(std::move(parseService))
    , clock_(options.clock != nullptr ? *options.clock : database.clock())
    , dataDirResolver_(options.dataDirResolver ? std::move(options.dataDirResolver) : defaultDirResolver)
    , uniqueMillis_(services.uniqueMillis)
    , imageLocalizer_(std::make_unique<ImageLocalizer>(services.imageNetwork, dataDirResolver_))
    , saveBus_(services.saveBus)
    , clipper_(options.clipper)
    , preferences_(services.preferences)
    , coverCache_(std::make_unique<CollectionCoverCache>())
{}

ArticleRepository::~ArticleRepository() = default;

void ArticleRepository::setChangeHooks(LibraryChangeHooks hooks)
{
    hooks_ = std::move(hooks);
}

ArticleRepository::ListenerId ArticleRepository::addChangeListener(ChangeListener listener)
{
    const ListenerId id = nextListenerId_++;
    changeListeners_.emplace_back(id, std::move(listener));
    return id;
}

ArticleRepository::ListenerId ArticleRepository::addChangeListener(std::function<void()> listener)
{
    return addChangeListener([listener = std::move(listener)](const LibraryChange&) { listener(); });
}

void ArticleRepository::removeChangeListener(ListenerId id)
{
    const auto found = std::find_if(changeListeners_.begin(), changeListeners_.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    if (found != changeListeners_.end())
        changeListeners_.erase(found);
}

void ArticleRepository::notifyRowChanged(const std::optional<ArticleRow>& row)
{
    notifyDataChanged(row ? LibraryChange{Article::fromRow(*row)} : LibraryChange{});
}

void ArticleRepository::notifyDataChanged(const LibraryChange& change)
{
    callHook(hooks_.scheduleAgentPush, u"agent push schedule"_s);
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

QCoro::Task<std::optional<QString>> ArticleRepository::articleDir(QString id)
{
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    co_return AppStoragePaths::articleDirectory(dataDir, id);
}

qint64 ArticleRepository::uniqueMs()
{
    return uniqueMillis_.next(clock_.nowMs());
}

QCoro::Task<QString> ArticleRepository::nextArticleId()
{
    QCoro::Task<QSet<QString>> reading = database_.run([](DbSession& session) {
        QSet<QString> ids;
        for (const SqlRow& row : session.query(u"SELECT \"id\" FROM \"articles\""_s))
            ids.insert(row.text(u"id"));
        return ids;
    });
    const QSet<QString> taken = co_await std::move(reading);
    qint64 candidate = uniqueMs();
    while (taken.contains(QString::number(candidate)))
        ++candidate;
    // A save still in flight has no row yet: the counter must not give its id again.
    uniqueMillis_.reserve(candidate);
    co_return QString::number(candidate);
}

ArticlesCompanion ArticleRepository::writeBookkeeping() const
{
    ArticlesCompanion changes;
    changes.syncStatus = u"pending"_s;
    changes.updatedAt = isoOffsetText(clock_.now());
    return changes;
}

int ArticleRepository::updateArticleRow(DbSession& session, const QString& id,
                                        const ArticlesCompanion& changes)
{
    return session.update(articlesTable(), changes, Where::eq(u"id"_s, id), {u"revision"_s});
}
