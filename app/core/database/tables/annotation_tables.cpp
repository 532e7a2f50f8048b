/*
 * Describes the tables for highlight notes, AI threads and article notes, each linked to a row
 * struct and a change-set struct. Each table has an accessor returning one shared object, and the
 * members of its structs call that accessor for conversion, JSON, text, equality and hashing. The
 * column list is therefore the single place where fields and SQL columns meet: a field left out of
 * it would go unnoticed by all of these.
 */
#include "app/core/database/tables/annotation_tables.h"

using namespace Qt::StringLiterals;

const HighlightNotesTable& highlightNotesTable()
{
    using R = HighlightNoteRow;
    using C = HighlightNotesCompanion;
    // A function-local static is built on the first call, even if two threads arrive together, so
    // code that runs during static initialisation can use the table too.
    static const HighlightNotesTable table(
        u"highlight_notes"_s, u"HighlightNoteRow"_s, u"HighlightNotesCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::highlightId, &C::highlightId>(u"highlight_id"_s),
            column<&R::content, &C::content>(u"content"_s),
            column<&R::createdAt, &C::createdAt>(u"created_at"_s),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
        },
        {u"id"_s});
    return table;
}

// The empty braces add a change set with nothing set, which selects the longer overload.
// updated_at and is_removed then stay absent, and the database stores NULL and 0 for them.
HighlightNotesCompanion HighlightNotesCompanion::insert(QString id, QString highlightId, QString content,
                                                        qint64 createdAt)
{
    return insert(std::move(id), std::move(highlightId), std::move(content), createdAt, {});
}

HighlightNotesCompanion HighlightNotesCompanion::insert(QString id, QString highlightId, QString content,
                                                        qint64 createdAt, HighlightNotesCompanion others)
{
    // The required values overwrite the same columns in others, so others matters only for
    // updatedAt and isRemoved. The id, highlight id and content are all QString: swapped arguments
    // would still compile.
    others.id = std::move(id);
    others.highlightId = std::move(highlightId);
    others.content = std::move(content);
    others.createdAt = createdAt;
    return others;
}

QString HighlightNotesCompanion::toString() const
{
    return highlightNotesTable().text(*this);
}

HighlightNotesCompanion HighlightNoteRow::toCompanion() const
{
    return highlightNotesTable().toCompanion(*this);
}

nlohmann::ordered_json HighlightNoteRow::toJson() const
{
    return highlightNotesTable().toJson(*this);
}

QString HighlightNoteRow::toString() const
{
    return highlightNotesTable().text(*this);
}

// Compares column by column through the schema instead of field by field here, so it follows the
// column list without a change in this function.
bool operator==(const HighlightNoteRow& a, const HighlightNoteRow& b)
{
    return highlightNotesTable().equal(a, b);
}

// Must stay on the same table object as operator==, or equal rows could land in different buckets
// of a QHash.
size_t qHash(const HighlightNoteRow& row, size_t seed)
{
    return highlightNotesTable().hash(row, seed);
}

const HighlightAiThreadsTable& highlightAiThreadsTable()
{
    using R = HighlightAiThreadRow;
    using C = HighlightAiThreadsCompanion;
    // The status default is an SQL text literal, hence the single quotes inside the string;
    // without them SQLite would not read it as text. model and updated_at are nullable and need no
    // default.
    static const HighlightAiThreadsTable table(
        u"highlight_ai_threads"_s, u"HighlightAiThreadRow"_s, u"HighlightAiThreadsCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::highlightId, &C::highlightId>(u"highlight_id"_s),
            column<&R::createdAt, &C::createdAt>(u"created_at"_s),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s),
            column<&R::model, &C::model>(u"model"_s),
            column<&R::status, &C::status>(u"status"_s, {.defaultSql = u"'complete'"_s}),
            column<&R::messagesJson, &C::messagesJson>(u"messages_json"_s),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
        },
        {u"id"_s});
    return table;
}

// createdAt stands between the texts here, unlike in the notes tables, where it comes last. model,
// status, updatedAt and isRemoved are left absent, so a thread inserted this way gets the status
// 'complete' from the database.
HighlightAiThreadsCompanion HighlightAiThreadsCompanion::insert(QString id, QString highlightId,
                                                                qint64 createdAt, QString messagesJson)
{
    return insert(std::move(id), std::move(highlightId), createdAt, std::move(messagesJson), {});
}

HighlightAiThreadsCompanion HighlightAiThreadsCompanion::insert(QString id, QString highlightId,
                                                                qint64 createdAt, QString messagesJson,
                                                                HighlightAiThreadsCompanion others)
{
    // A caller that wants another status, or a model name, sets it in others; these four
    // assignments leave those columns alone.
    others.id = std::move(id);
    others.highlightId = std::move(highlightId);
    others.createdAt = createdAt;
    others.messagesJson = std::move(messagesJson);
    return others;
}

QString HighlightAiThreadsCompanion::toString() const
{
    return highlightAiThreadsTable().text(*this);
}

HighlightAiThreadsCompanion HighlightAiThreadRow::toCompanion() const
{
    return highlightAiThreadsTable().toCompanion(*this);
}

// messagesJson is a text column, so it comes out as one JSON string and not as a nested array; a
// reader has to parse it a second time.
nlohmann::ordered_json HighlightAiThreadRow::toJson() const
{
    return highlightAiThreadsTable().toJson(*this);
}

QString HighlightAiThreadRow::toString() const
{
    return highlightAiThreadsTable().text(*this);
}

bool operator==(const HighlightAiThreadRow& a, const HighlightAiThreadRow& b)
{
    return highlightAiThreadsTable().equal(a, b);
}

size_t qHash(const HighlightAiThreadRow& row, size_t seed)
{
    return highlightAiThreadsTable().hash(row, seed);
}

const ArticleNotesTable& articleNotesTable()
{
    using R = ArticleNoteRow;
    using C = ArticleNotesCompanion;
    // Same shape as highlight_notes, but keyed to an article. The primary key is id and not
    // article_id, so one article can have several notes.
    static const ArticleNotesTable table(
        u"article_notes"_s, u"ArticleNoteRow"_s, u"ArticleNotesCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s),
            column<&R::articleId, &C::articleId>(u"article_id"_s),
            column<&R::content, &C::content>(u"content"_s),
            column<&R::createdAt, &C::createdAt>(u"created_at"_s),
            column<&R::updatedAt, &C::updatedAt>(u"updated_at"_s),
            column<&R::isRemoved, &C::isRemoved>(u"is_removed"_s, {.defaultSql = u"0"_s}),
        },
        {u"id"_s});
    return table;
}

ArticleNotesCompanion ArticleNotesCompanion::insert(QString id, QString articleId, QString content,
                                                    qint64 createdAt)
{
    return insert(std::move(id), std::move(articleId), std::move(content), createdAt, {});
}

ArticleNotesCompanion ArticleNotesCompanion::insert(QString id, QString articleId, QString content,
                                                    qint64 createdAt, ArticleNotesCompanion others)
{
    // Takes others by value and returns it, so the caller's own change set stays as it was unless
    // it was moved in.
    others.id = std::move(id);
    others.articleId = std::move(articleId);
    others.content = std::move(content);
    others.createdAt = createdAt;
    return others;
}

QString ArticleNotesCompanion::toString() const
{
    return articleNotesTable().text(*this);
}

ArticleNotesCompanion ArticleNoteRow::toCompanion() const
{
    return articleNotesTable().toCompanion(*this);
}

nlohmann::ordered_json ArticleNoteRow::toJson() const
{
    return articleNotesTable().toJson(*this);
}

QString ArticleNoteRow::toString() const
{
    return articleNotesTable().text(*this);
}

// Covers is_removed and updated_at as well, so a note marked as removed no longer equals its
// earlier copy.
bool operator==(const ArticleNoteRow& a, const ArticleNoteRow& b)
{
    return articleNotesTable().equal(a, b);
}

size_t qHash(const ArticleNoteRow& row, size_t seed)
{
    return articleNotesTable().hash(row, seed);
}
