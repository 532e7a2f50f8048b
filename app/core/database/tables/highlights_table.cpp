/*
 * Maps a highlighted passage to the highlights table through one column list, which gives the row
 * and the change set their text form and the row its JSON, equality and hash. A caller starts a
 * new row with insert() and adds optional values through `others`; columns left out can fall back
 * on the SQL defaults declared in the list. The list is created on first use and lives until the
 * program ends.
 */
#include "app/core/database/tables/highlights_table.h"

using namespace Qt::StringLiterals;

const HighlightsTable& highlightsTable()
{
    using R = HighlightRow;
    using C = HighlightsCompanion;
    // The SQL defaults are for columns that an insert leaves out, not for a HighlightRow built in
    // C++: there type and color start as empty strings, not as 'straight' and 'red'. updated_at
    // needs no default because its field is optional and can be null.
    static const HighlightsTable table(
        u"highlights"_s, u"HighlightRow"_s, u"HighlightsCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::articleId, &C::articleId>(u"article_id"_s),
            column<&R::quote, &C::quote>(u"quote"_s),
            column<&R::prefix, &C::prefix>(u"prefix"_s, {.defaultSql = u"''"_s}),
            column<&R::suffix, &C::suffix>(u"suffix"_s, {.defaultSql = u"''"_s}),
            column<&R::startBlock, &C::startBlock>(u"start_block"_s, {.defaultSql = u"0"_s}),
            column<&R::startOffset, &C::startOffset>(u"start_offset"_s, {.defaultSql = u"0"_s}),
            column<&R::endBlock, &C::endBlock>(u"end_block"_s, {.defaultSql = u"0"_s}),
            column<&R::endOffset, &C::endOffset>(u"end_offset"_s, {.defaultSql = u"0"_s}),
            column<&R::type, &C::type>(u"type"_s, {.defaultSql = u"'straight'"_s}),
            column<&R::color, &C::color>(u"color"_s, {.defaultSql = u"'red'"_s}),
            column<&R::chapterTitle, &C::chapterTitle>(u"chapter_title"_s, {.defaultSql = u"''"_s}),
            column<&R::percentage, &C::percentage>(u"percentage"_s, {.defaultSql = u"0.0"_s}),
            column<&R::createdAt, &C::createdAt>(u"created_at"_s),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s),
            column<&R::origin, &C::origin>(u"origin"_s, {.defaultSql = u"'manual'"_s}),
            column<&R::anchorLang, &C::anchorLang>(u"anchor_lang"_s, {.defaultSql = u"'orig'"_s}),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
        },
        {u"id"_s});
    return table;
}

HighlightsCompanion HighlightsCompanion::insert(QString id, QString articleId, QString quote,
                                                qint64 createdAt)
{
    return insert(std::move(id), std::move(articleId), std::move(quote), createdAt, {});
}

HighlightsCompanion HighlightsCompanion::insert(QString id, QString articleId, QString quote,
                                                qint64 createdAt, HighlightsCompanion others)
{
    // The arguments win over the same fields in `others`, and the rest is kept: with id "h1" as
    // argument and `others` holding id "x" and color "blue", the result has id "h1" and color
    // "blue".
    others.id = std::move(id);
    others.articleId = std::move(articleId);
    others.quote = std::move(quote);
    others.createdAt = createdAt;
    return others;
}

QString HighlightsCompanion::toString() const
{
    return highlightsTable().text(*this);
}

HighlightsCompanion HighlightRow::toCompanion() const
{
    return highlightsTable().toCompanion(*this);
}

nlohmann::ordered_json HighlightRow::toJson() const
{
    return highlightsTable().toJson(*this);
}

QString HighlightRow::toString() const
{
    return highlightsTable().text(*this);
}

bool operator==(const HighlightRow& a, const HighlightRow& b)
{
    return highlightsTable().equal(a, b);
}

// Goes through the same table object as operator==, because Qt's hash containers need equal rows
// to give equal hashes; a change to one has to be matched in the other.
size_t qHash(const HighlightRow& row, size_t seed)
{
    return highlightsTable().hash(row, seed);
}
