/*
 * Ties the reading_sessions rows and change sets to their column list, which then supplies the
 * rows' JSON, text, equality and hash. The database numbers the sessions: insert() leaves id
 * unset, and it demands the other four columns because they have neither a default nor a nullable
 * field.
 */
#include "app/core/database/tables/reading_sessions_table.h"

using namespace Qt::StringLiterals;

const ReadingSessionsTable& readingSessionsTable()
{
    using R = ReadingSessionRow;
    using C = ReadingSessionsCompanion;
    // The key list at the end is empty because id already declares itself the key through
    // autoIncrementKey.
    static const ReadingSessionsTable table(u"reading_sessions"_s, u"ReadingSessionRow"_s,
                                            u"ReadingSessionsCompanion"_s,
                                            {
                                                column<&R::id, &C::id>(u"id"_s, {.autoIncrementKey = true}),
                                                column<&R::articleId, &C::articleId>(u"article_id"_s),
                                                column<&R::startedAt, &C::startedAt>(u"started_at"_s),
                                                column<&R::endedAt, &C::endedAt>(u"ended_at"_s),
                                                column<&R::durationMs, &C::durationMs>(u"duration_ms"_s),
                                            },
                                            {});
    return table;
}

ReadingSessionsCompanion ReadingSessionsCompanion::insert(QString articleId, qint64 startedAt, qint64 endedAt,
                                                          qint64 durationMs)
{
    ReadingSessionsCompanion values;
    values.articleId = std::move(articleId);
    values.startedAt = startedAt;
    values.endedAt = endedAt;
    // Stored as given, not derived from the two times: a caller passing 1000, 5000 and 3000 gets a
    // duration of 3000, not 4000.
    values.durationMs = durationMs;
    return values;
}

QString ReadingSessionsCompanion::toString() const
{
    return readingSessionsTable().text(*this);
}

nlohmann::ordered_json ReadingSessionRow::toJson() const
{
    return readingSessionsTable().toJson(*this);
}

QString ReadingSessionRow::toString() const
{
    return readingSessionsTable().text(*this);
}

bool operator==(const ReadingSessionRow& a, const ReadingSessionRow& b)
{
    return readingSessionsTable().equal(a, b);
}

size_t qHash(const ReadingSessionRow& row, size_t seed)
{
    return readingSessionsTable().hash(row, seed);
}
