// Collections: create, rename, soft delete, members, listings with covers, and the
// cover choice in the preferences. Each write runs its statements in one transaction (a link change
// touches its collection in the same one: updated_at, revision raised in SQL, "pending"), then
// announces the change and logs its event. Files are looked at off the UI thread only.
#include "app/features/library/collection_store.h"

#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/database/epoch_local_times.h"
#include "app/features/library/article_columns.h"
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
// Up to this many ids, primaryCollectionNames asks for them by name; beyond, it reads every link.
constexpr qsizetype kNamesByIdLimit = 1000;

// Every live link, the collection joined last first.
const QString kAllLinks = uR"(SELECT "l"."article_id", "c"."name" FROM "article_collections" AS "l"
 JOIN "collections" AS "c" ON "c"."id" = "l"."collection_id"
 WHERE "c"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;
// Those of live articles.
const QString kLiveArticleLinks = uR"(SELECT "l"."article_id", "c"."name" FROM "article_collections" AS "l"
 JOIN "collections" AS "c" ON "c"."id" = "l"."collection_id"
 JOIN "articles" AS "a" ON "a"."id" = "l"."article_id"
 WHERE "c"."is_removed" = 0 AND "a"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;

// Article id → collection name from `sql`'s rows (article id, name), the first row of each article
// that `wanted` keeps.
template <typename Wanted>
QHash<QString, QString> readPrimaryNames(DbSession& session, const QString& sql, const Wanted& wanted)
{
    // Rests on the order of `sql`: both link queries sort by added_at descending, so the first row
    // kept for an article is its newest link. Rows (A, "Tech"), (B, "Food"), (A, "Old") give A →
    // "Tech" and B → "Food"; the third row is skipped because A already has a name. An article
    // without a row gets no entry.
    QHash<QString, QString> names;
    auto statement = session.connection().prepare(sql);
    while (statement->step()) {
        const QString articleId = statement->text(0);
        if (wanted(articleId) && !names.contains(articleId))
            names.insert(articleId, statement->text(1));
    }
    return names;
}

// The JSON library takes a std::string, so the UTF-16 text is converted to UTF-8 for the log
// entries.
std::string textJson(const QString& text)
{
    return text.toStdString();
}

// None stands for an unknown id and for a removed collection alike. Rename and delete call this
// inside their own transaction, so the check and the write that depends on it see the same state
// of the row.
std::optional<CollectionRow> liveCollectionRow(DbSession& session, const QString& id)
{
    return session.selectFirst(collectionsTable(),
                               {.where = Where::eq(kId, id) && Where::eq(kIsRemoved, qint64(0))});
}

// The collection with the id, removed or not, counts as changed: its revision is raised in SQL, so
// two writers never raise it from the same value.
void touchCollection(DbSession& session, const QString& id, qint64 at)
{
    // Only the time and the sync status are set here; the last argument of the update names the
    // column that SQL raises. An id without a row matches nothing and changes nothing.
    CollectionsCompanion changes;
    changes.updatedAt = std::optional<qint64>(at);
    changes.syncStatus = u"pending"_s;
    session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
}

// Shared by liveMembers and coverMembers, so both lists have the same filter and the same order.
// It begins with a space because it is appended straight to a select list, and it holds one
// placeholder, the collection id.
const QString kMembersFrom =
    uR"( FROM "article_collections" AS "l" JOIN "articles" AS "a" ON "a"."id" = "l"."article_id"
 WHERE "l"."collection_id" = ? AND "a"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;

// The collection's live members, most recently added first.
QList<Article> liveMembers(DbSession& session, const QString& collectionId)
{
    // Built on the first call and reused afterwards, since the column list does not depend on the
    // collection. The article columns come first in the select list, hence the offset 0 when a row
    // is read.
    static const QString sql = u"SELECT "_s + article_columns::selectList(u"a") + kMembersFrom;
    const EpochLocalTimes times;
    auto statement = session.connection().prepare(sql);
    statement->bind(1, collectionId);
    QList<Article> members;
    while (statement->step())
        members.append(article_columns::read(*statement, 0, times));
    return members;
}

// The same members as what their cover depends on.
QList<CollectionCoverMember> coverMembers(DbSession& session, const QString& collectionId)
{
    // The column order is a contract with the positional reads below: id is 0 and image_status is
    // 6. A column added or moved here needs the same change there.
    static const QString sql =
        uR"(SELECT "a"."id", "a"."cover_image", "a"."content_path", "a"."revision", "a"."updated_at",
 "a"."local_content_version", "a"."image_status")"_s +
        kMembersFrom;
    auto statement = session.connection().prepare(sql);
    statement->bind(1, collectionId);
    QList<CollectionCoverMember> members;
    while (statement->step()) {
        members.append({.id = statement->text(0),
                        .coverImage = statement->optionalText(1),
                        .contentPath = statement->optionalText(2),
                        .revision = statement->int64(3),
                        .updatedAt = statement->text(4),
                        .localContentVersion = statement->int64(5),
                        .imageStatus = statement->int64(6)});
    }
    return members;
}

// The articles with these ids, in this order.
QList<Article> articlesWithIds(DbSession& session, const QStringList& ids, const EpochLocalTimes& times)
{
    // Without ids there is nothing to ask for, so no statement is prepared.
    if (ids.isEmpty())
        return {};
    QStringList marks;
    std::vector<SqlValue> arguments;
    // Marks and arguments grow together, one each per id, so the number of placeholders equals the
    // number of bound values. Three ids give "?, ?, ?". The ids are bound and never become part of
    // the SQL text.
    for (const QString& id : ids) {
        marks.append(u"?"_s);
        arguments.emplace_back(id);
    }
    const QString sql = u"SELECT "_s + article_columns::selectList() +
                        u" FROM \"articles\" WHERE \"id\" IN ("_s + marks.join(u", "_s) + u')';
    auto statement = session.connection().prepare(sql);
    statement->bindAll(arguments);
    // An IN list promises no row order, so the rows are gathered by id first and put into the
    // order of `ids` afterwards.
    QHash<QString, Article> byId;
    while (statement->step()) {
        Article article = article_columns::read(*statement, 0, times);
        byId.insert(article.id, std::move(article));
    }
    QList<Article> articles;
    // An id without a row is left out, so the result can be shorter than `ids`. An id given twice
    // would appear twice, because the hash is only read here.
    for (const QString& id : ids) {
        if (const auto found = byId.constFind(id); found != byId.cend())
            articles.append(*found);
    }
    return articles;
}

// Turns the light cover rows into the Article form that the resolver takes. Only id and coverImage
// are filled in, and every other field keeps its default, so cover resolution in the listings must
// not come to depend on another article field without filling it here and reading it in
// coverMembers.
QList<Article> coverCandidates(const QList<CollectionCoverMember>& members)
{
    QList<Article> articles;
    articles.reserve(members.size());
    for (const CollectionCoverMember& member : members) {
        Article article;
        article.id = member.id;
        article.coverImage = member.coverImage;
        articles.append(std::move(article));
    }
    return articles;
}

} // namespace

// The store, its database and the preferences are held by reference and must outlive this object.
// The cover cache is its own and starts empty, so the first listing resolves the cover of each
// collection it shows.
CollectionStore::CollectionStore(LibraryStore& store, Preferences& preferences)
    : store_(store)
    , database_(store.database())
    , preferences_(preferences)
    , coverCache_(std::make_unique<CollectionCoverCache>())
{}

CollectionStore::~CollectionStore() = default;

QCoro::Task<Collection> CollectionStore::createCollection(QString name, QString description)
{
    // Trimming happens once, before the insert, so the row, the log entry and the returned object
    // carry the same text. A name made only of spaces becomes an empty name and is stored as such.
    const QString trimmedName = name.trimmed();
    const QString trimmedDescription = description.trimmed();
    // The unique millisecond: two collections made within one millisecond still get two ids.
    const qint64 at = store_.uniqueMs();
    // The same number serves as id, creation time and update time: 1700000000000 gives the id
    // "col-1700000000000".
    const QString id = u"col-"_s + QString::number(at);
    CollectionsCompanion values = CollectionsCompanion::insert(
        id, trimmedName, at, {.description = trimmedDescription, .updatedAt = std::optional<qint64>(at)});
    QCoro::Task<> writing =
        database_.transaction([values](DbSession& session) { session.insert(collectionsTable(), values); });
    // If the transaction fails and throws, the exception leaves the coroutine here, so a
    // collection that was not stored is neither announced nor logged.
    co_await std::move(writing);
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"collection_created"_s,
                         {.input = Json{{"id", textJson(id)}, {"name", textJson(trimmedName)}}});
    // Put together from the values just written, without reading the row back.
    co_return Collection{.id = id,
                         .name = trimmedName,
                         .description = trimmedDescription,
                         .createdAt = QDateTime::fromMSecsSinceEpoch(at),
                         .updatedAt = QDateTime::fromMSecsSinceEpoch(at)};
}

QCoro::Task<> CollectionStore::renameCollection(QString id, QString name, QString description)
{
    // Only the fields set here are written. The lambda takes the companion by copy, since the
    // transaction runs on the database worker while this coroutine is suspended.
    CollectionsCompanion changes;
    changes.name = name.trimmed();
    changes.description = description.trimmed();
    changes.updatedAt = std::optional<qint64>(store_.uniqueMs());
    changes.syncStatus = u"pending"_s;
    QCoro::Task<bool> writing = database_.transaction([id, changes](DbSession& session) {
        // The check is part of the transaction, so a deletion cannot slip in between it and the
        // update. The bool carries the outcome back to the calling side.
        if (!liveCollectionRow(session, id))
            return false;
        session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
        return true;
    });
    const bool renamed = co_await std::move(writing);
    // Nothing was written for an unknown or removed collection, so there is no change to announce
    // or log.
    if (!renamed)
        co_return;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"collection_renamed"_s, {.input = Json{{"id", textJson(id)}}});
}

QCoro::Task<> CollectionStore::deleteCollection(QString id)
{
    CollectionsCompanion changes;
    changes.isRemoved = true;
    changes.updatedAt = std::optional<qint64>(store_.uniqueMs());
    changes.syncStatus = u"pending"_s;
    QCoro::Task<bool> writing = database_.transaction([id, changes](DbSession& session) {
        if (!liveCollectionRow(session, id))
            return false;
        // The links are really deleted, unlike the collection row. The articles themselves are not
        // touched. Both statements commit together, so a removed collection never keeps its old
        // links because of a half-finished delete.
        session.remove(articleCollectionsTable(), Where::eq(kCollectionId, id));
        // The row stays, with its name, as the tombstone that the collection sync carries.
        session.update(collectionsTable(), changes, Where::eq(kId, id), {u"revision"_s});
        return true;
    });
    const bool deleted = co_await std::move(writing);
    if (!deleted)
        co_return;
    // The cover choice lives in the preferences, outside the transaction. It goes only after the
    // commit, so a failed delete keeps it, and before the announcement, so a listener that reads
    // again no longer finds it.
    preferences_.remove(CollectionCoverCodec::prefKey(id));
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"collection_deleted"_s, {.input = Json{{"id", textJson(id)}}});
}

QCoro::Task<> CollectionStore::addToCollection(QString articleId, QString collectionId)
{
    // A batch of one, so the duplicate check, the touch and the log event are those of
    // addAllToCollection.
    QCoro::Task<> adding = addAllToCollection({articleId}, collectionId);
    co_await std::move(adding);
}

QCoro::Task<> CollectionStore::addAllToCollection(QStringList articleIds, QString collectionId)
{
    // Each article gets its own time before the job starts, so no two links of a batch tie in the
    // added_at order that decides the member list and an article's primary collection. The times
    // are matched by position: if the second of three articles is already linked, the first and
    // third use entries 0 and 2, and entry 1 goes unused.
    QList<qint64> addedAt;
    for (qsizetype k = 0; k < articleIds.size(); ++k)
        addedAt.append(store_.uniqueMs());
    const qint64 touchedAt = store_.uniqueMs();
    QCoro::Task<QStringList> writing =
        database_.transaction([articleIds, collectionId, addedAt, touchedAt](DbSession& session) {
            QStringList added;
            for (qsizetype k = 0; k < articleIds.size(); ++k) {
                const QString& articleId = articleIds.at(k);
                // The lookup runs in the same transaction as the inserts, so it also sees links
                // made earlier in this loop. An id that occurs twice in the batch is linked by its
                // first occurrence and skipped at the second.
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
            // One touch for the whole batch: five new links raise the collection's revision once.
            // If every article was linked before, the collection keeps its revision and its place
            // in the listing.
            if (!added.isEmpty())
                touchCollection(session, collectionId, touchedAt);
            return added;
        });
    const QStringList added = co_await std::move(writing);
    // Only articles that really gained a link come back, and they decide what follows: one
    // announcement for the batch, but one log event per article.
    if (added.isEmpty())
        co_return;
    store_.notifyDataChanged();
    for (const QString& articleId : added)
        UnifiedLog::behavior(
            u"collection_article_added"_s,
            {.input = Json{{"article", textJson(articleId)}, {"collection", textJson(collectionId)}}});
}

QCoro::Task<> CollectionStore::removeFromCollection(QString articleId, QString collectionId)
{
    const qint64 touchedAt = store_.uniqueMs();
    QCoro::Task<bool> writing =
        database_.transaction([articleId, collectionId, touchedAt](DbSession& session) {
            // The number of deleted rows tells whether the link existed, so no separate lookup is
            // needed.
            const int removed =
                session.remove(articleCollectionsTable(),
                               Where::eq(kArticleId, articleId) && Where::eq(kCollectionId, collectionId));
            // Without a link nothing changed; touching the collection anyway would mark it pending
            // and move it up the listing for no reason.
            if (removed == 0)
                return false;
            touchCollection(session, collectionId, touchedAt);
            return true;
        });
    const bool removed = co_await std::move(writing);
    if (!removed)
        co_return;
    store_.notifyDataChanged();
    UnifiedLog::behavior(
        u"collection_article_removed"_s,
        {.input = Json{{"article", textJson(articleId)}, {"collection", textJson(collectionId)}}});
}

QCoro::Task<QList<Collection>> CollectionStore::collectionsOfArticle(QString articleId)
{
    QCoro::Task<QList<Collection>> reading = database_.run([articleId](DbSession& session) {
        // The alias "c" is used in the select list, in the joins and when the row is read. All
        // three must agree, or the columns are not found under their names.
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

std::vector<CollectionListing> CollectionStore::readListings(DbSession& session)
{
    // Runs as one job on the database worker, so it uses only the session and no member of the
    // store. After the first query each collection costs one statement for its members and, unless
    // it has none, one more for its preview: ten filled collections take 21 statements.
    std::vector<CollectionListing> collections;
    const EpochLocalTimes times;
    // A row without updated_at sorts after every row that has one (NULL is lowest).
    for (CollectionRow& row :
         session.select(collectionsTable(),
                        {.where = Where::eq(kIsRemoved, qint64(0)),
                        .orderBy = {OrderTerm::desc(u"updated_at"_s), OrderTerm::desc(u"created_at"_s)}})) {
        // All live members are read, not just the previewed ones, because the count and the cover
        // depend on the full list.
        QList<CollectionCoverMember> members = coverMembers(session, row.id);
        QStringList firstIds;
        // The members come most recently added first, so the preview shows up to the three newest.
        // A collection with two members gives two ids, an empty one none.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, members.size()); ++i)
            firstIds.append(members[i].id);
        QList<Article> preview = articlesWithIds(session, firstIds, times);
        // The row is moved out last, after its id has served for the members.
        collections.push_back({std::move(row), std::move(members), std::move(preview)});
    }
    return collections;
}

QCoro::Task<QList<CollectionOverview>> CollectionStore::listCollections()
{
    // Two stages: the rows are read on the database worker, then overviewsOf adds the cover
    // choices and covers. A job that already holds the result of readListings can go straight to
    // the second stage.
    QCoro::Task<std::vector<CollectionListing>> reading = database_.run(&CollectionStore::readListings);
    std::vector<CollectionListing> collections = co_await std::move(reading);
    QCoro::Task<QList<CollectionOverview>> finishing = overviewsOf(std::move(collections));
    co_return co_await std::move(finishing);
}

QCoro::Task<QList<CollectionOverview>>
CollectionStore::overviewsOf(std::vector<CollectionListing> collections)
{
    QList<CollectionOverview> overviews;
    // The ids follow the order of `collections`, and so do the inputs and covers below; the shared
    // index is all that ties them together.
    QStringList ids;
    for (const CollectionListing& entry : collections)
        ids.append(entry.row.id);
    // Drops the cached covers of collections that are not in this list, so the argument has to be
    // the complete listing: a partial one would make the others resolve again. It comes before the
    // early return so that an empty library also empties the cache.
    coverCache_->keepOnly(ids);
    if (collections.empty())
        co_return overviews;
    Preferences& store = preferences_;
    QCoro::Task<QString> resolvingDir = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolvingDir);
    std::vector<CollectionCoverInputs> inputs;
    for (CollectionListing& entry : collections) {
        // The members are copied, not moved, because their number is still needed for articleCount
        // after the covers are known.
        inputs.push_back({.dataDir = dataDir,
                          .stored = store.getString(CollectionCoverCodec::prefKey(entry.row.id)),
                          .members = entry.members});
    }
    QCoro::Task<std::vector<std::optional<QString>>> covering = coversOf(ids, std::move(inputs));
    const std::vector<std::optional<QString>> covers = co_await std::move(covering);
    for (size_t i = 0; i < collections.size(); ++i) {
        overviews.append({.collection = Collection::fromRow(collections[i].row),
                          .articleCount = int(collections[i].members.size()),
                          .cover = covers[i],
                          .preview = std::move(collections[i].preview)});
    }
    co_return overviews;
}

QCoro::Task<std::vector<std::optional<QString>>>
CollectionStore::coversOf(QStringList collectionIds, std::vector<CollectionCoverInputs> inputs)
{
    // One slot per input, and a slot stays empty until its cover is found. collectionIds must have
    // the same length and order as inputs, since both are read with the same index.
    std::vector<std::optional<QString>> covers(inputs.size());
    std::vector<size_t> missing;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (const auto cached = coverCache_->find(collectionIds[qsizetype(i)], inputs[i]))
            covers[i] = *cached;
        else
            missing.push_back(i);
    }
    if (missing.empty())
        co_return covers;
    std::vector<CollectionCoverInputs> toResolve;
    // Copied because the originals are moved into the cache as the key of the result once it is
    // known.
    for (const size_t i : missing)
        toResolve.push_back(inputs[i]);
    // The job captures only its own copy of the inputs. The cache is used before and after it,
    // never inside it, and so needs no lock against the worker.
    QCoro::Task<std::vector<std::optional<QString>>> resolving = runInBackground([toResolve] {
        std::vector<std::optional<QString>> resolved;
        if (toResolve.empty())
            return resolved;
        // All inputs of one listing name the same data directory.
        const CollectionCoverResolver resolver(toResolve.front().dataDir);
        // One result is appended per entry, also when there is no cover, so position k here
        // belongs to missing[k].
        for (const CollectionCoverInputs& entry : toResolve)
            resolved.push_back(resolver.coverOf(entry.stored, coverCandidates(entry.members)));
        return resolved;
    });
    const std::vector<std::optional<QString>> resolved = co_await std::move(resolving);
    // Puts the results back in their slots. With four inputs of which 0 and 2 were cached, missing
    // is {1, 3}: resolved[0] goes to covers[1] and resolved[1] to covers[3].
    for (size_t k = 0; k < missing.size(); ++k) {
        const size_t i = missing[k];
        covers[i] = resolved[k];
        // Each index occurs once in `missing`, and its inputs are not read again after this, so
        // they can be moved. They are stored beside the cover so that a later call can tell
        // whether anything changed.
        coverCache_->store(collectionIds[qsizetype(i)], std::move(inputs[i]), resolved[k]);
    }
    co_return covers;
}

QCoro::Task<std::optional<CollectionDetail>> CollectionStore::collectionDetail(QString id)
{
    // Carries everything the detail needs out of a single database job: full articles to show, and
    // the lighter rows that the cover cache compares.
    struct Found {
        CollectionRow row;
        QList<Article> members;
        QList<CollectionCoverMember> coverMembers;
    };
    QCoro::Task<std::optional<Found>> reading =
        database_.run([id](DbSession& session) -> std::optional<Found> {
            std::optional<CollectionRow> row = liveCollectionRow(session, id);
            if (!row)
                return std::nullopt;
            return Found{std::move(*row), liveMembers(session, id), coverMembers(session, id)};
        });
    std::optional<Found> found = co_await std::move(reading);
    if (!found)
        co_return std::nullopt;
    const std::optional<QString> stored = preferences_.getString(CollectionCoverCodec::prefKey(id));
    QCoro::Task<QString> resolvingDir = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolvingDir);
    std::vector<CollectionCoverInputs> inputs;
    // The cover rows are needed for nothing else, so they are moved. They have the same form as in
    // the listing, which lets both views share the cached cover.
    inputs.push_back({.dataDir = dataDir, .stored = stored, .members = std::move(found->coverMembers)});
    QCoro::Task<std::vector<std::optional<QString>>> covering = coversOf({id}, std::move(inputs));
    const std::vector<std::optional<QString>> covers = co_await std::move(covering);
    // One input was passed, so covers has exactly one entry, which may be empty. Unlike the
    // listing, this path leaves the cached covers of other collections alone.
    co_return CollectionDetail{.collection = Collection::fromRow(found->row),
                               .articles = std::move(found->members),
                               .cover = covers.front()};
}

QCoro::Task<QHash<QString, QString>> CollectionStore::primaryCollectionNames(QStringList articleIds)
{
    if (articleIds.isEmpty())
        co_return QHash<QString, QString>();
    // The ids of a whole library are sorted out on the worker, not on the UI thread.
    QCoro::Task<QHash<QString, QString>> reading = database_.run([articleIds = std::move(articleIds)](
                                                                     DbSession& session) {
        // Duplicates are dropped before the limit is tested, so the number of different ids
        // decides: 1500 ids with 900 different ones still go by id, and so do exactly 1000.
        const QSet<QString> unique(articleIds.cbegin(), articleIds.cend());
        if (unique.size() > kNamesByIdLimit) {
            // Most of the library: every live link once, the ids picked out here, costs less
            // than an id list as long as the library.
            return readPrimaryNames(session, kAllLinks, [&unique](const QString& articleId) {
                return unique.contains(articleId);
            });
        }
        // Articles without a live collection have no entry, so a caller must expect missing keys.
        // Neither route looks at the article's own is_removed, so an article in the recycle bin
        // gets a name too if its id is asked for.
        QHash<QString, QString> names;
        // The first row of an article is the live collection it joined last.
        const auto take = [&names](const QString& articleId, const QString& name) {
            if (!names.contains(articleId))
                names.insert(articleId, name);
        };
        // The set yields the ids in no particular order, which does no harm: the ORDER BY alone
        // decides which row of an article comes first.
        const std::vector<SqlValue> ids(unique.cbegin(), unique.cend());
        QStringList marks;
        for (size_t i = 0; i < ids.size(); ++i)
            marks.append(u"?"_s);
        const QString sql =
            uR"(SELECT "l"."article_id" AS "article_id", "c"."name" AS "name" FROM "article_collections" AS "l"
 JOIN "collections" AS "c" ON "c"."id" = "l"."collection_id"
 WHERE "l"."article_id" IN ()"_s +
            marks.join(u", "_s) + uR"() AND "c"."is_removed" = 0 ORDER BY "l"."added_at" DESC)"_s;
        for (const SqlRow& row : session.query(sql, ids))
            take(row.text(u"article_id"), row.text(u"name"));
        return names;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<QHash<QString, QString>> CollectionStore::primaryCollectionNamesOfLibrary()
{
    QCoro::Task<QHash<QString, QString>> reading =
        database_.run(&CollectionStore::readPrimaryCollectionNamesOfLibrary);
    co_return co_await std::move(reading);
}

QHash<QString, QString> CollectionStore::readPrimaryCollectionNamesOfLibrary(DbSession& session)
{
    // Keeps every row, because the SQL has already left out removed articles and removed
    // collections.
    return readPrimaryNames(session, kLiveArticleLinks, [](const QString&) { return true; });
}

QCoro::Task<std::optional<QString>> CollectionStore::getCollectionCoverPreference(QString collectionId)
{
    const std::optional<QString> stored = preferences_.getString(CollectionCoverCodec::prefKey(collectionId));
    // No stored value means the automatic cover, so neither the data directory nor the disk is
    // consulted.
    if (!stored)
        co_return std::nullopt;
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    // The stored path is checked against the data directory on every call, off the UI thread, and
    // the resolver's answer is returned rather than the raw preference.
    QCoro::Task<std::optional<QString>> checking =
        runInBackground([dataDir, stored] { return CollectionCoverResolver(dataDir).resolveStored(stored); });
    co_return co_await std::move(checking);
}

QCoro::Task<> CollectionStore::setCollectionCoverPreference(QString collectionId, std::optional<QString> path)
{
    // No path and an empty path mean the same. Both are kept as the absence of the key, which
    // getCollectionCoverPreference reads back as none.
    const bool automatic = !path || path->isEmpty();
    // kNoCover is a marker and not a path, so it is stored without a look at the disk. For a real
    // path the check comes before any write, so a refused one leaves the preference, the revision
    // and the update time as they were.
    if (!automatic && *path != CollectionCoverCodec::kNoCover) {
        QCoro::Task<QString> resolving = store_.dataDirResolver()();
        const QString dataDir = co_await std::move(resolving);
        const QString chosen = *path;
        QCoro::Task<bool> checking = runInBackground(
            [dataDir, chosen] { return CollectionCoverResolver(dataDir).resolveStored(chosen).has_value(); });
        const bool usable = co_await std::move(checking);
        // Only images of the library's own article folders can be covers.
        if (!usable)
            throw std::invalid_argument("not a cover image of the library: " + chosen.toStdString());
    }
    const QString key = CollectionCoverCodec::prefKey(collectionId);
    if (automatic)
        preferences_.remove(key);
    else
        preferences_.setString(key, *path);
    // The choice itself is not in the database, so the collection is touched separately: this
    // raises its revision, marks it pending and moves it to the top of the listing. The
    // announcement waits for both, so listeners find the new choice and the new row.
    const qint64 touchedAt = store_.uniqueMs();
    QCoro::Task<> writing = database_.transaction(
        [collectionId, touchedAt](DbSession& session) { touchCollection(session, collectionId, touchedAt); });
    co_await std::move(writing);
    store_.notifyDataChanged();
    const QString mode = path ? *path : u"auto"_s;
    UnifiedLog::behavior(u"collection_cover_changed"_s,
                         {.input = Json{{"id", textJson(collectionId)}, {"mode", textJson(mode)}}});
}

QCoro::Task<QStringList> CollectionStore::collectionCandidateImages(QString collectionId)
{
    QCoro::Task<QList<Article>> reading =
        database_.run([collectionId](DbSession& session) { return liveMembers(session, collectionId); });
    const QList<Article> members = co_await std::move(reading);
    // Without live members there are no images to look for, so the data directory is not resolved
    // and no background job starts.
    if (members.isEmpty())
        co_return QStringList();
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    // The job takes its own copies of the directory and the articles, since it runs on another
    // thread while this coroutine is suspended.
    QCoro::Task<QStringList> listing =
        runInBackground([dataDir, members] { return CollectionCoverResolver(dataDir).candidates(members); });
    co_return co_await std::move(listing);
}
