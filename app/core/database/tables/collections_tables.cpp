/*
 * Describes the collections table and the table linking articles to collections, each as one
 * static list that pairs a row field and a change-set field with an SQL column name. The row
 * methods hold no field lists of their own: copying, comparing, hashing, JSON and text forms all
 * pass through the table object. A new column therefore needs a field in both structs and an entry
 * in the list, or those methods will not know it. The insert functions are the exception, as they
 * name the fields a new row must supply.
 */
#include "app/core/database/tables/collections_tables.h"

using namespace Qt::StringLiterals;

const CollectionsTable& collectionsTable()
{
    using R = CollectionRow;
    using C = CollectionsCompanion;
    // Built on the first call and then shared; C++ runs this initialisation once even when threads
    // race for it. The defaultSql values are SQL text, so a string default carries its own single
    // quotes while a number stands bare. The columns with neither a default nor an optional field
    // (id, name, created_at) are the ones insert() demands.
    static const CollectionsTable table(
        u"collections"_s, u"CollectionRow"_s, u"CollectionsCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::name, &C::name>(u"name"_s),
            column<&R::description, &C::description>(u"description"_s, {.defaultSql = u"''"_s}),
            column<&R::createdAt, &C::createdAt>(u"created_at"_s),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s),
            column<&R::syncStatus, &C::syncStatus>(u"sync_status"_s, {.defaultSql = u"'pending'"_s}),
            column<&R::remoteEtag, &C::remoteEtag>(u"remote_etag"_s),
            column<&R::remoteMtime, &C::remoteMtime>(u"remote_mtime"_s),
            column<&R::revision, &C::revision>(u"revision"_s, {.defaultSql = u"0"_s}),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
        },
        {u"id"_s});
    return table;
}

CollectionsCompanion CollectionsCompanion::insert(QString id, QString name, qint64 createdAt)
{
    return insert(std::move(id), std::move(name), createdAt, {});
}

CollectionsCompanion CollectionsCompanion::insert(QString id, QString name, qint64 createdAt,
                                                  CollectionsCompanion others)
{
    // Written after the caller's values, so an id, name or createdAt already present in `others`
    // is replaced by the arguments.
    others.id = std::move(id);
    others.name = std::move(name);
    others.createdAt = createdAt;
    return others;
}

QString CollectionsCompanion::toString() const
{
    return collectionsTable().text(*this);
}

CollectionRow CollectionRow::copyWith(const CollectionsCompanion& changes) const
{
    return collectionsTable().copyWith(*this, changes);
}

CollectionsCompanion CollectionRow::asWriteValues() const
{
    return collectionsTable().writeValues(*this);
}

nlohmann::ordered_json CollectionRow::toJson() const
{
    return collectionsTable().toJson(*this);
}

QString CollectionRow::toString() const
{
    return collectionsTable().text(*this);
}

bool operator==(const CollectionRow& a, const CollectionRow& b)
{
    return collectionsTable().equal(a, b);
}

size_t qHash(const CollectionRow& row, size_t seed)
{
    return collectionsTable().hash(row, seed);
}

const ArticleCollectionsTable& articleCollectionsTable()
{
    using R = ArticleCollectionRow;
    using C = ArticleCollectionsCompanion;
    // Two columns together form the key: an article may stand in several collections, but one pair
    // of article and collection identifies a single row.
    static const ArticleCollectionsTable table(
        u"article_collections"_s, u"ArticleCollectionRow"_s, u"ArticleCollectionsCompanion"_s,
        {
            column<&R::articleId, &C::articleId>(u"article_id"_s),
            column<&R::collectionId, &C::collectionId>(u"collection_id"_s),
            column<&R::addedAt, &C::addedAt>(u"added_at"_s),
        },
        {u"article_id"_s, u"collection_id"_s});
    return table;
}

ArticleCollectionsCompanion ArticleCollectionsCompanion::insert(QString articleId, QString collectionId,
                                                                qint64 addedAt)
{
    ArticleCollectionsCompanion values;
    values.articleId = std::move(articleId);
    values.collectionId = std::move(collectionId);
    values.addedAt = addedAt;
    return values;
}

QString ArticleCollectionsCompanion::toString() const
{
    return articleCollectionsTable().text(*this);
}

nlohmann::ordered_json ArticleCollectionRow::toJson() const
{
    return articleCollectionsTable().toJson(*this);
}

QString ArticleCollectionRow::toString() const
{
    return articleCollectionsTable().text(*this);
}

bool operator==(const ArticleCollectionRow& a, const ArticleCollectionRow& b)
{
    return articleCollectionsTable().equal(a, b);
}

size_t qHash(const ArticleCollectionRow& row, size_t seed)
{
    return articleCollectionsTable().hash(row, seed);
}
