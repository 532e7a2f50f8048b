// The repository's collections: create, rename, soft delete, members, listings with covers, and the
// cover choice in the preferences. Each write runs its statements in one transaction (a link change
// touches its collection in the same one: updated_at, revision raised in SQL, "pending"), then
// announces the change and logs its event. Files are looked at off the UI thread only.
#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/library/collections/collection_cover_resolver.h"
#include "app/features/library/repository_columns.h"

#include <QSet>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

using namespace repository_columns;

namespace {

const QString kCollectionId = u"collection_id"_s;

// The JSON library takes no QString; toStdString gives the UTF-8 text it expects.
std::string textJson(const QString& text)
{
    return text.toStdString();
}

// Empty for an unknown id and for a soft-deleted collection alike, so callers need no second case.
// Rename and delete call it inside their transaction, where the check and the write that follows
// see the same state.
std::optional<CollectionRow> liveCollectionRow(DbSession& session, const QString& id)
{
    return session.selectFirst(collectionsTable(),
                               {.where = Where::eq(kId, id) && Where::eq(kIsRemoved, qint64(0))});
}

// The collection with the id, removed or not, counts as changed: its revision is raised in SQL, so
// two writers never raise it from the same value.
void touchCollection(DbSession& session, const QString& id, qint64 at)
{
    CollectionsCompanion changes;
    changes.updatedAt = std::optional<qint64>(at);
    changes.syncStatus = u"pending"_s;
    session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
}

// The collection's live members, most recently added first.
QList<Article> liveMembers(DbSession& session, const QString& collectionId)
{
    // Built once, on the first call. The "a" given to selectList has to match the table alias in
    // the join and the prefix given to read below; change one and the columns are no longer found.
    static const QString sql =
        u"SELECT "_s + articlesTable().selectList(u"a") +
        uR"( FROM "article_collections" AS "l" JOIN "articles" AS "a" ON "a"."id" = "l"."article_id"
 WHERE "l"."collection_id" = ? AND "a"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;
    // The inner join passes over a link whose article row is gone, and the condition on is_removed
    // leaves out articles in the recycle bin even while their links exist.
    QList<Article> members;
    for (const SqlRow& result : session.query(sql, {collectionId}))
        members.append(Article::fromRow(articlesTable().read(result, u"a")));
    return members;
}

// A collection with its live members, filled within a single database call, so that the cover, the
// count and the preview are all worked out from the same reading.
struct CollectionWithMembers {
    CollectionRow row;
    QList<Article> members;
};

// The data directory's cover resolver; blocking, for the background.
QCoro::Task<std::optional<QString>> resolveCoverInBackground(QString dataDir, std::optional<QString> stored,
                                                             QList<Article> members)
{
    // The lambda holds copies and builds its own resolver, so the background thread touches
    // nothing that belongs to the repository or to the waiting coroutine.
    return runInBackground(
        [dataDir, stored, members] { return CollectionCoverResolver(dataDir).coverOf(stored, members); });
}

} // namespace

// The id and both times come from one value: for 1700000000000 the id is "col-1700000000000" and
// the created and updated times are that millisecond. The result is put together from the values
// written, without reading the row back.
QCoro::Task<Collection> ArticleRepository::createCollection(QString name, QString description)
{
    // Trimmed before the write, so the row, the log event and the returned collection carry the
    // same text.
    const QString trimmedName = name.trimmed();
    const QString trimmedDescription = description.trimmed();
    // The unique millisecond: two collections made within one millisecond still get two ids.
    const qint64 at = uniqueMs();
    const QString id = u"col-"_s + QString::number(at);
    CollectionsCompanion values = CollectionsCompanion::insert(
        id, trimmedName, at, {.description = trimmedDescription, .updatedAt = std::optional<qint64>(at)});
    QCoro::Task<> writing =
        database_.transaction([values](DbSession& session) { session.insert(collectionsTable(), values); });
    // An exception from the write leaves the method here, before anything is announced or logged.
    co_await std::move(writing);
    notifyDataChanged();
    UnifiedLog::behavior(u"collection_created"_s,
                         {.input = Json{{"id", textJson(id)}, {"name", textJson(trimmedName)}}});
    co_return Collection{.id = id,
                         .name = trimmedName,
                         .description = trimmedDescription,
                         .createdAt = QDateTime::fromMSecsSinceEpoch(at),
                         .updatedAt = QDateTime::fromMSecsSinceEpoch(at)};
}

// Writes the name and the description together: a caller who changes one must pass the current
// text of the other, or it is replaced. An unknown or deleted collection is left as it is, with no
// notice and no log event.
QCoro::Task<> ArticleRepository::renameCollection(QString id, QString name, QString description)
{
    // The companion is complete before the transaction starts. The lambda takes a copy of it and
    // captures no repository state, as it runs on the database's side.
    CollectionsCompanion changes;
    changes.name = name.trimmed();
    changes.description = description.trimmed();
    changes.updatedAt = std::optional<qint64>(uniqueMs());
    changes.syncStatus = u"pending"_s;
    QCoro::Task<bool> writing = database_.transaction([id, changes](DbSession& session) {
        // Looked up in the same transaction as the update, so a delete that was committed first
        // gives false here and its tombstone is not renamed.
        if (!liveCollectionRow(session, id))
            return false;
        session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
        return true;
    });
    const bool renamed = co_await std::move(writing);
    if (!renamed)
        co_return;
    notifyDataChanged();
    UnifiedLog::behavior(u"collection_renamed"_s, {.input = Json{{"id", textJson(id)}}});
}

// Marks the collection as removed, deletes its links and then forgets its cover choice. A second
// call for the same id finds no live row and ends early, so the revision is not raised again and
// no second event is logged.
QCoro::Task<> ArticleRepository::deleteCollection(QString id)
{
    CollectionsCompanion changes;
    changes.isRemoved = true;
    changes.updatedAt = std::optional<qint64>(uniqueMs());
    changes.syncStatus = u"pending"_s;
    QCoro::Task<bool> writing = database_.transaction([id, changes](DbSession& session) {
        if (!liveCollectionRow(session, id))
            return false;
        // The links are deleted outright, those of articles in the recycle bin included, because
        // the condition looks at the collection alone. The articles themselves are not touched.
        session.remove(articleCollectionsTable(), Where::eq(kCollectionId, id));
        // The row stays, with its name, as the tombstone that the collection sync carries.
        session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
        return true;
    });
    const bool deleted = co_await std::move(writing);
    if (!deleted)
        co_return;
    // Done after the commit, because the preferences are not part of the transaction and would not
    // be rolled back with it. If the write fails, the cover choice is still there.
    preferences().remove(CollectionCoverCodec::prefKey(id));
    notifyDataChanged();
    UnifiedLog::behavior(u"collection_deleted"_s, {.input = Json{{"id", textJson(id)}}});
}

// The single case of addAllToCollection, so an article that is already linked, the touch of the
// collection and the log event are handled by the same code.
QCoro::Task<> ArticleRepository::addToCollection(QString articleId, QString collectionId)
{
    QCoro::Task<> adding = addAllToCollection({articleId}, collectionId);
    co_await std::move(adding);
}

// Links the given articles that are not yet in the collection. Existing links keep their added_at
// and with it their place in the listing. An id that stands twice in the list is linked once,
// since the second lookup finds the row just inserted. An empty list ends without a notice.
QCoro::Task<> ArticleRepository::addAllToCollection(QStringList articleIds, QString collectionId)
{
    // One time for each article, drawn before the transaction. The listings sort by added_at, and
    // with a single shared time the order within a batch would be undefined. The index k ties a
    // time to its article, so a skipped article leaves its time unused.
    QList<qint64> addedAt;
    for (qsizetype k = 0; k < articleIds.size(); ++k)
        addedAt.append(uniqueMs());
    const qint64 touchedAt = uniqueMs();
    QCoro::Task<QStringList> writing =
        database_.transaction([articleIds, collectionId, addedAt, touchedAt](DbSession& session) {
            // Holds the new links alone. With A, B and C given and B already linked, it ends as A
            // and C: two rows inserted, one touch of the collection, one notice and two log
            // events.
            QStringList added;
            for (qsizetype k = 0; k < articleIds.size(); ++k) {
                const QString& articleId = articleIds.at(k);
                const bool linked = session
                                        .selectFirst(articleCollectionsTable(),
                                                     {.where = Where::eq(kArticleId, articleId) &&
                                                               Where::eq(kCollectionId, collectionId)})
                                        .has_value();
                if (linked)
                    continue;
                session.insert(articleCollectionsTable(),
                               ArticleCollectionsCompanion::insert(articleId, collectionId, addedAt.at(k)));
                added.append(articleId);
            }
            // Without a new link the collection has not changed, so its updated_at and revision
            // stay as they were and it is not marked "pending" for nothing.
            if (!added.isEmpty())
                touchCollection(session, collectionId, touchedAt);
            return added;
        });
    const QStringList added = co_await std::move(writing);
    if (added.isEmpty())
        co_return;
    notifyDataChanged();
    for (const QString& articleId : added)
        UnifiedLog::behavior(
            u"collection_article_added"_s,
            {.input = Json{{"article", textJson(articleId)}, {"collection", textJson(collectionId)}}});
}

QCoro::Task<> ArticleRepository::removeFromCollection(QString articleId, QString collectionId)
{
    const qint64 touchedAt = uniqueMs();
    QCoro::Task<bool> writing =
        database_.transaction([articleId, collectionId, touchedAt](DbSession& session) {
            // The delete's row count serves as the check, so no lookup is needed first. Zero means
            // that the article was not in the collection, and then the collection is not touched
            // and nobody is told.
            const int removed =
                session.remove(articleCollectionsTable(),
                               Where::eq(kArticleId, articleId) && Where::eq(kCollectionId, collectionId));
            if (removed == 0)
                return false;
            touchCollection(session, collectionId, touchedAt);
            return true;
        });
    const bool removed = co_await std::move(writing);
    if (!removed)
        co_return;
    notifyDataChanged();
    UnifiedLog::behavior(
        u"collection_article_removed"_s,
        {.input = Json{{"article", textJson(articleId)}, {"collection", textJson(collectionId)}}});
}

// The counterpart of liveMembers, from an article to its live collections, the one joined last
// first. primaryCollectionNames uses the same condition and order, so the name it gives an article
// is that of the first entry here. The article's own row is not read, so its removal makes no
// difference.
QCoro::Task<QList<Collection>> ArticleRepository::collectionsOfArticle(QString articleId)
{
    QCoro::Task<QList<Collection>> reading = database_.run([articleId](DbSession& session) {
        static const QString sql =
            u"SELECT "_s + collectionsTable().selectList(u"c") +
            uR"( FROM "article_collections" AS "l" JOIN "collections" AS "c" ON "c"."id" = "l"."collection_id"
 WHERE "l"."article_id" = ? AND "c"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;
        QList<Collection> collections;
        for (const SqlRow& result : session.query(sql, {articleId}))
            collections.append(Collection::fromRow(collectionsTable().read(result, u"c")));
        return collections;
    });
    co_return co_await std::move(reading);
}

// The work moves between threads: rows and members come from the database, the stored cover
// choices from the preferences, the covers from a background job, and the overviews are put
// together at the end. The lists collections, stored and covers share one index; a step that left
// out an entry would give the later collections the wrong cover.
QCoro::Task<QList<CollectionOverview>> ArticleRepository::listCollections()
{
    QCoro::Task<std::vector<CollectionWithMembers>> reading = database_.run([](DbSession& session) {
        std::vector<CollectionWithMembers> collections;
        // A row without updated_at sorts after every row that has one (NULL is lowest).
        for (CollectionRow& row : session.select(
                 collectionsTable(),
                 {.where = Where::eq(kIsRemoved, qint64(0)),
                 .orderBy = {OrderTerm::desc(u"updated_at"_s), OrderTerm::desc(u"created_at"_s)}})) {
            // The members are read before the row is moved into the vector, because the query
            // still needs row.id.
            QList<Article> members = liveMembers(session, row.id);
            collections.push_back({std::move(row), std::move(members)});
        }
        return collections;
    });
    const std::vector<CollectionWithMembers> collections = co_await std::move(reading);
    QList<CollectionOverview> overviews;
    if (collections.empty())
        co_return overviews;
    // The preferences are read here and not in the background lambda, which receives the values as
    // a copy.
    Preferences& store = preferences();
    std::vector<std::optional<QString>> stored;
    for (const CollectionWithMembers& entry : collections)
        stored.push_back(store.getString(CollectionCoverCodec::prefKey(entry.row.id)));
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<std::vector<std::optional<QString>>> covering =
        runInBackground([dataDir, collections, stored] {
            // One resolver and one background job serve the whole list, in place of a job for each
            // collection.
            const CollectionCoverResolver resolver(dataDir);
            std::vector<std::optional<QString>> covers;
            for (size_t i = 0; i < collections.size(); ++i)
                covers.push_back(resolver.coverOf(stored[i], collections[i].members));
            return covers;
        });
    const std::vector<std::optional<QString>> covers = co_await std::move(covering);
    for (size_t i = 0; i < collections.size(); ++i) {
        const QList<Article>& members = collections[i].members;
        // The count covers live members, so articles in the recycle bin are not in it. With five
        // members articleCount is 5 and the preview holds the three added last; with two, mid(0,
        // 3) simply returns both.
        overviews.append({.collection = Collection::fromRow(collections[i].row),
                          .articleCount = int(members.size()),
                          .cover = covers[i],
                          .preview = members.mid(0, 3)});
    }
    co_return overviews;
}

// The steps of listCollections for a single collection, with the full member list in place of a
// preview. An unknown or deleted id gives nullopt before the preferences or the data directory are
// asked.
QCoro::Task<std::optional<CollectionDetail>> ArticleRepository::collectionDetail(QString id)
{
    QCoro::Task<std::optional<CollectionWithMembers>> reading =
        database_.run([id](DbSession& session) -> std::optional<CollectionWithMembers> {
            std::optional<CollectionRow> row = liveCollectionRow(session, id);
            if (!row)
                return std::nullopt;
            // The members are read in the same database call as the row, so they belong to the
            // collection as it was found.
            return CollectionWithMembers{std::move(*row), liveMembers(session, id)};
        });
    const std::optional<CollectionWithMembers> found = co_await std::move(reading);
    if (!found)
        co_return std::nullopt;
    const std::optional<QString> stored = preferences().getString(CollectionCoverCodec::prefKey(id));
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<std::optional<QString>> covering = resolveCoverInBackground(dataDir, stored, found->members);
    const std::optional<QString> cover = co_await std::move(covering);
    co_return CollectionDetail{
        .collection = Collection::fromRow(found->row), .articles = found->members, .cover = cover};
}

// Gives each article the name of the live collection it joined last. An article in no live
// collection has no key in the result, so callers must be ready for a missing entry.
QCoro::Task<QHash<QString, QString>> ArticleRepository::primaryCollectionNames(QStringList articleIds)
{
    // Repeated ids would take up parameters without changing the result. The set also puts an
    // article into one chunk alone, which the order within a statement relies on.
    const QSet<QString> unique(articleIds.cbegin(), articleIds.cend());
    if (unique.isEmpty())
        co_return QHash<QString, QString>();
    std::vector<SqlValue> ids(unique.cbegin(), unique.cend());
    QCoro::Task<QHash<QString, QString>> reading = database_.run([ids = std::move(ids)](DbSession& session) {
        // One statement for a page of articles; a library beyond SQLite's parameter limit takes more.
        constexpr size_t chunk = 30000;
        // Shared by all chunks. They cannot compete for an article, because its links are all
        // returned by the one statement that holds its id.
        QHash<QString, QString> names;
        for (size_t from = 0; from < ids.size(); from += chunk) {
            // With 70000 ids the parts hold 30000, 30000 and 10000; the min keeps the last one
            // from running past the end.
            const std::vector<SqlValue> part(ids.begin() + qsizetype(from),
                                             ids.begin() + qsizetype(std::min(ids.size(), from + chunk)));
            // One placeholder for each id of the part. The ids are bound as values and do not
            // enter the SQL text, so their characters need no escaping.
            QStringList marks;
            for (size_t i = 0; i < part.size(); ++i)
                marks.append(u"?"_s);
            const QString sql =
                uR"(SELECT "l"."article_id" AS "article_id", "c"."name" AS "name" FROM "article_collections" AS "l"
 JOIN "collections" AS "c" ON "c"."id" = "l"."collection_id"
 WHERE "l"."article_id" IN ()"_s +
                marks.join(u", "_s) + uR"() AND "c"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;
            // The first row of an article is the live collection it joined last.
            for (const SqlRow& row : session.query(sql, part)) {
                const QString articleId = row.text(u"article_id");
                if (!names.contains(articleId))
                    names.insert(articleId, row.text(u"name"));
            }
        }
        return names;
    });
    co_return co_await std::move(reading);
}

// Returns what the resolver makes of the stored choice now, which can differ from the text in the
// preferences. Without a stored choice the answer is nullopt, and no automatic cover is worked out
// in its place, unlike in collectionDetail.
QCoro::Task<std::optional<QString>> ArticleRepository::getCollectionCoverPreference(QString collectionId)
{
    const std::optional<QString> stored =
        preferences().getString(CollectionCoverCodec::prefKey(collectionId));
    if (!stored)
        co_return std::nullopt;
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<std::optional<QString>> checking =
        runInBackground([dataDir, stored] { return CollectionCoverResolver(dataDir).resolveStored(stored); });
    co_return co_await std::move(checking);
}

// Takes three kinds of choice: no path or an empty one means automatic, kNoCover is stored as it
// stands, and anything else has to pass the resolver's check. That check comes before the first
// write, so a rejected path throws with the preference, the collection and the log unchanged.
QCoro::Task<> ArticleRepository::setCollectionCoverPreference(QString collectionId,
                                                              std::optional<QString> path)
{
    const bool automatic = !path || path->isEmpty();
    if (!automatic && *path != CollectionCoverCodec::kNoCover) {
        QCoro::Task<QString> resolving = dataDirResolver_();
        const QString dataDir = co_await std::move(resolving);
        const QString chosen = *path;
        QCoro::Task<bool> checking = runInBackground(
            [dataDir, chosen] { return CollectionCoverResolver(dataDir).resolveStored(chosen).has_value(); });
        const bool usable = co_await std::move(checking);
        // Only images of the library's own article folders can be covers.
        if (!usable)
            throw std::invalid_argument("not a cover image of the library: " + chosen.toStdString());
    }
    // Automatic is stored as the absence of the key; the readers above get nullopt for it and hand
    // that to the resolver.
    const QString key = CollectionCoverCodec::prefKey(collectionId);
    if (automatic)
        preferences().remove(key);
    else
        preferences().setString(key, *path);
    // The choice itself went to the preferences. The touch is what marks the collection as
    // changed, and through updated_at it also moves the collection up in listCollections.
    const qint64 touchedAt = uniqueMs();
    QCoro::Task<> writing = database_.transaction(
        [collectionId, touchedAt](DbSession& session) { touchCollection(session, collectionId, touchedAt); });
    co_await std::move(writing);
    notifyDataChanged();
    const QString mode = path ? *path : u"auto"_s;
    UnifiedLog::behavior(u"collection_cover_changed"_s,
                         {.input = Json{{"id", textJson(collectionId)}, {"mode", textJson(mode)}}});
}

// The candidates come from the live members alone. The collection's own row is not read: one
// without links, whether empty, unknown or deleted here, gives an empty list before the data
// directory is asked for.
QCoro::Task<QStringList> ArticleRepository::collectionCandidateImages(QString collectionId)
{
    QCoro::Task<QList<Article>> reading =
        database_.run([collectionId](DbSession& session) { return liveMembers(session, collectionId); });
    const QList<Article> members = co_await std::move(reading);
    if (members.isEmpty())
        co_return QStringList();
    QCoro::Task<QString> resolving = dataDirResolver_();
    const QString dataDir = co_await std::move(resolving);
    QCoro::Task<QStringList> listing =
        runInBackground([dataDir, members] { return CollectionCoverResolver(dataDir).candidates(members); });
    co_return co_await std::move(listing);
}
