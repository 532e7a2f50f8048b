/*
 * Ties the article_annotation_sync_states table to its row and change-set structs. One column list
 * describes the mapping, and the text, JSON, equality and hash functions all hand their work to
 * the table object built from it.
 */
#include "app/core/database/tables/annotation_sync_states_table.h"

using namespace Qt::StringLiterals;

const ArticleAnnotationSyncStatesTable& articleAnnotationSyncStatesTable()
{
    using R = AnnotationSyncStateRow;
    using C = ArticleAnnotationSyncStatesCompanion;
    // Built once, on the first call, and shared from then on. article_id alone is the primary key,
    // so an article has at most one state row. The inner quotes in 'pending' belong to the SQL
    // literal.
    static const ArticleAnnotationSyncStatesTable table(
        u"article_annotation_sync_states"_s, u"AnnotationSyncStateRow"_s,
        u"ArticleAnnotationSyncStatesCompanion"_s,
        {
            column<&R::articleId, &C::articleId>(u"article_id"_s),
            column<&R::syncStatus, &C::syncStatus>(u"sync_status"_s, {.defaultSql = u"'pending'"_s}),
            column<&R::remoteEtag, &C::remoteEtag>(u"remote_etag"_s),
            column<&R::remoteMtime, &C::remoteMtime>(u"remote_mtime"_s),
            column<&R::revision, &C::revision>(u"revision"_s, {.defaultSql = u"0"_s}),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s, {.defaultSql = u"''"_s}),
        },
        {u"article_id"_s});
    return table;
}

ArticleAnnotationSyncStatesCompanion ArticleAnnotationSyncStatesCompanion::insert(QString articleId)
{
    return insert(std::move(articleId), {});
}

ArticleAnnotationSyncStatesCompanion
ArticleAnnotationSyncStatesCompanion::insert(QString articleId, ArticleAnnotationSyncStatesCompanion others)
{
    // Written last, so the argument wins over an articleId already set in others; the other
    // columns pass through untouched.
    others.articleId = std::move(articleId);
    return others;
}

QString ArticleAnnotationSyncStatesCompanion::toString() const
{
    return articleAnnotationSyncStatesTable().text(*this);
}

nlohmann::ordered_json AnnotationSyncStateRow::toJson() const
{
    return articleAnnotationSyncStatesTable().toJson(*this);
}

QString AnnotationSyncStateRow::toString() const
{
    return articleAnnotationSyncStatesTable().text(*this);
}

bool operator==(const AnnotationSyncStateRow& a, const AnnotationSyncStateRow& b)
{
    return articleAnnotationSyncStatesTable().equal(a, b);
}

size_t qHash(const AnnotationSyncStateRow& row, size_t seed)
{
    return articleAnnotationSyncStatesTable().hash(row, seed);
}
