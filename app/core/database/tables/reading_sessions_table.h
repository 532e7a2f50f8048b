/*
 * Declares a reading session as a stored row and as the change set that writes one, with a shared
 * table object describing the columns of both.
 */
#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the reading_sessions table.
struct ReadingSessionsCompanion {
    // Left unset by insert(), so that the database assigns the number.
    ColumnValue<qint64> id{};
    ColumnValue<QString> articleId{};
    ColumnValue<qint64> startedAt{};
    ColumnValue<qint64> endedAt{};
    ColumnValue<qint64> durationMs{};

    // A new row; every column is required.
    static ReadingSessionsCompanion insert(QString articleId, qint64 startedAt, qint64 endedAt,
                                           qint64 durationMs);
    QString toString() const;
    bool operator==(const ReadingSessionsCompanion&) const = default;
};

// One stretch of time spent reading an article.
struct ReadingSessionRow {
    qint64 id = 0;
    QString articleId{};
    qint64 startedAt = 0;
    qint64 endedAt = 0;
    // A column of its own: nothing in this type ties it to endedAt minus startedAt.
    qint64 durationMs = 0;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const ReadingSessionRow& a, const ReadingSessionRow& b);
};
size_t qHash(const ReadingSessionRow& row, size_t seed = 0);

using ReadingSessionsTable = Table<ReadingSessionRow, ReadingSessionsCompanion>;
const ReadingSessionsTable& readingSessionsTable();
