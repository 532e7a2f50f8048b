/*
 * Maps the articles table to ArticleRow and ArticlesCompanion through one column list. The rest
 * are thin calls into the shared table object, so reading, writing, copying, comparing and
 * printing an article follow that list. A new column needs its field in both structs and an entry
 * here, and databases that already exist need it added by ALTER TABLE.
 */
#include "app/core/database/tables/articles_table.h"

using namespace Qt::StringLiterals;

const ArticlesTable& articlesTable()
{
    using R = ArticleRow;
    using C = ArticlesCompanion;
    // Defaults are SQL text, not C++ values: '' is an empty text, 0.0 a real, and 'pending' needs
    // its inner quotes. They take effect only for columns an INSERT leaves out, so a value set in
    // the companion wins over them.
    static const ArticlesTable table(
        u"articles"_s, u"ArticleRow"_s, u"ArticlesCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::url, &C::url>(u"url"_s, {.defaultSql = u"''"_s}),
            column<&R::title, &C::title>(u"title"_s),
            column<&R::author, &C::author>(u"author"_s, {.defaultSql = u"''"_s}),
            column<&R::source, &C::source>(u"source"_s),
            column<&R::publishedAt, &C::publishedAt>(u"published_at"_s),
            column<&R::contentPath, &C::contentPath>(u"content_path"_s),
            column<&R::excerpt, &C::excerpt>(u"excerpt"_s, {.defaultSql = u"''"_s}),
            column<&R::coverImage, &C::coverImage>(u"cover_image"_s),
            column<&R::status, &C::status>(u"status"_s, {.defaultSql = u"0"_s}),
            column<&R::readProgress, &C::readProgress>(u"read_progress"_s, {.defaultSql = u"0.0"_s}),
            column<&R::starred, &C::starred>(u"starred"_s, {.defaultSql = u"0"_s}),
            column<&R::savedAt, &C::savedAt>(u"saved_at"_s),
            column<&R::lastReadAt, &C::lastReadAt>(u"last_read_at"_s),
            column<&R::imageStatus, &C::imageStatus>(u"image_status"_s, {.defaultSql = u"0"_s}),
            column<&R::syncStatus, &C::syncStatus>(u"sync_status"_s, {.defaultSql = u"'pending'"_s}),
            column<&R::remoteEtag, &C::remoteEtag>(u"remote_etag"_s),
            column<&R::remoteMtime, &C::remoteMtime>(u"remote_mtime"_s),
            column<&R::revision, &C::revision>(u"revision"_s, {.defaultSql = u"0"_s}),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s, {.defaultSql = u"''"_s}),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
            column<&R::contentSynced, &C::contentSynced>(u"content_synced"_s, {.defaultSql = u"0"_s}),
            column<&R::contentVersion, &C::contentVersion>(u"content_version"_s, {.defaultSql = u"0"_s}),
            column<&R::localContentVersion, &C::localContentVersion>(u"local_content_version"_s,
                                                                     {.defaultSql = u"0"_s}),
            column<&R::contentHash, &C::contentHash>(u"content_hash"_s),
            column<&R::imageHashes, &C::imageHashes>(u"image_hashes"_s),
        },
        {u"id"_s});
    return table;
}

// Names just the columns a new article must bring. Others left absent take their SQL default, such
// as 0 for status and '' for url.
ArticlesCompanion ArticlesCompanion::insert(QString id, QString title, QString source, qint64 savedAt)
{
    return insert(std::move(id), std::move(title), std::move(source), savedAt, {});
}

ArticlesCompanion ArticlesCompanion::insert(QString id, QString title, QString source, qint64 savedAt,
                                            ArticlesCompanion others)
{
    // These assignments replace an id, title, source or savedAt that others already carries. The
    // first three arguments share one type, so their order has to be watched at the call.
    others.id = std::move(id);
    others.title = std::move(title);
    others.source = std::move(source);
    others.savedAt = savedAt;
    return others;
}

QString ArticlesCompanion::toString() const
{
    return articlesTable().text(*this);
}

// Leaves this row unchanged and returns the altered copy. With only readProgress set in changes,
// the copy differs in that field alone.
ArticleRow ArticleRow::copyWith(const ArticlesCompanion& changes) const
{
    return articlesTable().copyWith(*this, changes);
}

ArticlesCompanion ArticleRow::toCompanion() const
{
    return articlesTable().toCompanion(*this);
}

ArticlesCompanion ArticleRow::asWriteValues() const
{
    return articlesTable().writeValues(*this);
}

nlohmann::ordered_json ArticleRow::toJson() const
{
    return articlesTable().toJson(*this);
}

QString ArticleRow::toString() const
{
    return articlesTable().text(*this);
}

// Takes in the sync columns too, so two copies of an article that differ only in remote_etag or
// revision are not equal.
bool operator==(const ArticleRow& a, const ArticleRow& b)
{
    return articlesTable().equal(a, b);
}

// Goes through the same columns as operator==, which a hash container relies on. Changing a row
// that serves as a key would make it impossible to find again.
size_t qHash(const ArticleRow& row, size_t seed)
{
    return articlesTable().hash(row, seed);
}
