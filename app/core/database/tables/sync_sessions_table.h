/*
 * Declares the record of one sync run, both as the row read back and as the change set that writes
 * it. syncSessionsTable() gives the single column list on which the row's operators and
 * conversions rest.
 */
#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the sync_sessions table.
struct SyncSessionsCompanion {
    ColumnValue<qint64> id{};
    // Text, while reading sessions keep their start as an integer, so the two cannot be compared
    // without converting one of them.
    ColumnValue<QString> startedAt{};
    ColumnValue<qint64> durationMs{};
    ColumnValue<QString> trigger{};
    ColumnValue<QString> backend{};
    ColumnValue<bool> success{};
    ColumnValue<qint64> pulled{};
    ColumnValue<qint64> pushed{};
    ColumnValue<qint64> skipped{};
    ColumnValue<std::optional<QString>> error{};

    // A new row: the required columns, plus any of `others`.
    static SyncSessionsCompanion insert(QString startedAt, QString trigger, bool success);
    static SyncSessionsCompanion insert(QString startedAt, QString trigger, bool success,
                                        SyncSessionsCompanion others);
    QString toString() const;
    bool operator==(const SyncSessionsCompanion&) const = default;
};

// One finished run of the content sync.
struct SyncSession {
    qint64 id = 0;
    QString startedAt{};
    qint64 durationMs = 0;
    QString trigger{};
    QString backend{};
    bool success = false;
    qint64 pulled = 0;
    qint64 pushed = 0;
    qint64 skipped = 0;
    // Null when no error text was stored. Nothing in this type links it to success, so whoever
    // records a run sets the two separately.
    std::optional<QString> error{};

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const SyncSession& a, const SyncSession& b);
};
size_t qHash(const SyncSession& row, size_t seed = 0);

using SyncSessionsTable = Table<SyncSession, SyncSessionsCompanion>;
const SyncSessionsTable& syncSessionsTable();
