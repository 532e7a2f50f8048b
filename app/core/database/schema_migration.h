#pragma once

#include "app/core/database/db_session.h"

#include <QString>

class Clock;

// The steps that bring a file to the current schema version: creation of a new file (user_version
// 0) and the upgrade of an older one. They run on the worker when the file opens, before any other
// statement, inside one transaction together with the version write, so a failing step leaves the
// file exactly as it was. A file of a newer build (above the current version) is left alone.
class SchemaMigration {
public:
    explicit SchemaMigration(Clock& clock);

    // Throws SchemaUpgradeError when a step fails; reading the version throws the plain error.
    void run(SqliteConnection& connection) const;

    // Every entity of the schema list, in order.
    static void create(DbSession& session);
    // The upgrade blocks that apply to `from`, in order; `nowUtc` dates the back-filled sync states.
    static void upgrade(DbSession& session, int from, const QString& nowUtc);

private:
    Clock& clock_;
};
