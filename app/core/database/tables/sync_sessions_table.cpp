/*
 * Keeps a log of sync runs as a table: one column list maps SyncSession and its change set, and
 * the small methods pass their work to it. A run is recorded through insert() with its start,
 * trigger and outcome; duration, backend, counts and error come through `others` or stay unset. An
 * unset count then falls to the SQL default 0.
 */
#include "app/core/database/tables/sync_sessions_table.h"

using namespace Qt::StringLiterals;

const SyncSessionsTable& syncSessionsTable()
{
    using R = SyncSession;
    using C = SyncSessionsCompanion;
    // The key list is empty because id is made the key by autoIncrementKey. error has no default,
    // so a run inserted without it stores null there.
    static const SyncSessionsTable table(
        u"sync_sessions"_s, u"SyncSession"_s, u"SyncSessionsCompanion"_s,
        {
            column<&R::id, &C::id>(u"id"_s, {.autoIncrementKey = true}),
            column<&R::startedAt, &C::startedAt>(u"started_at"_s),
            column<&R::durationMs, &C::durationMs>(u"duration_ms"_s, {.defaultSql = u"0"_s}),
            column<&R::trigger, &C::trigger>(u"trigger"_s),
            column<&R::backend, &C::backend>(u"backend"_s, {.defaultSql = u"''"_s}),
            column<&R::success, &C::success>(u"success"_s),
            column<&R::pulled, &C::pulled>(u"pulled"_s, {.defaultSql = u"0"_s}),
            column<&R::pushed, &C::pushed>(u"pushed"_s, {.defaultSql = u"0"_s}),
            column<&R::skipped, &C::skipped>(u"skipped"_s, {.defaultSql = u"0"_s}),
            column<&R::error, &C::error>(u"error"_s),
        },
        {});
    return table;
}

SyncSessionsCompanion SyncSessionsCompanion::insert(QString startedAt, QString trigger, bool success)
{
    return insert(std::move(startedAt), std::move(trigger), success, {});
}

SyncSessionsCompanion SyncSessionsCompanion::insert(QString startedAt, QString trigger, bool success,
                                                    SyncSessionsCompanion others)
{
    // These three win over whatever `others` holds, while its remaining fields, an explicit id
    // among them, pass through untouched.
    others.startedAt = std::move(startedAt);
    others.trigger = std::move(trigger);
    others.success = success;
    return others;
}

QString SyncSessionsCompanion::toString() const
{
    return syncSessionsTable().text(*this);
}

nlohmann::ordered_json SyncSession::toJson() const
{
    return syncSessionsTable().toJson(*this);
}

QString SyncSession::toString() const
{
    return syncSessionsTable().text(*this);
}

bool operator==(const SyncSession& a, const SyncSession& b)
{
    return syncSessionsTable().equal(a, b);
}

size_t qHash(const SyncSession& row, size_t seed)
{
    return syncSessionsTable().hash(row, seed);
}
