/*
 * Declares the two forms of a highlight: the row, which holds a value for each column, and the
 * change set, whose fields can be left unset so that a write names just some columns. The table
 * object returned by highlightsTable() ties them together, so a field added to one needs its
 * partner in the other and an entry in the column list. Each highlight points to its article
 * through articleId.
 */
#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the highlights table.
struct HighlightsCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> articleId{};
    ColumnValue<QString> quote{};
    ColumnValue<QString> prefix{};
    ColumnValue<QString> suffix{};
    ColumnValue<qint64> startBlock{};
    ColumnValue<qint64> startOffset{};
    ColumnValue<qint64> endBlock{};
    ColumnValue<qint64> endOffset{};
    ColumnValue<QString> type{};
    ColumnValue<QString> color{};
    ColumnValue<QString> chapterTitle{};
    ColumnValue<double> percentage{};
    ColumnValue<qint64> createdAt{};
    // Wrapped twice: the outer ColumnValue tells whether the column is part of the write at all,
    // the inner optional whether the value written is null.
    ColumnValue<std::optional<qint64>> updatedAt{};
    ColumnValue<QString> origin{};
    ColumnValue<QString> anchorLang{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static HighlightsCompanion insert(QString id, QString articleId, QString quote, qint64 createdAt);
    static HighlightsCompanion insert(QString id, QString articleId, QString quote, qint64 createdAt,
                                      HighlightsCompanion others);
    QString toString() const;
    // Defaulted, so it compares each field declared above and picks up new ones by itself, whereas
    // the row's operator== goes through the table's column list.
    bool operator==(const HighlightsCompanion&) const = default;
};

// One marked passage of an article.
struct HighlightRow {
    QString id{};
    QString articleId{};
    QString quote{};
    QString prefix{};
    QString suffix{};
    qint64 startBlock = 0;
    qint64 startOffset = 0;
    qint64 endBlock = 0;
    qint64 endOffset = 0;
    QString type{};
    QString color{};
    QString chapterTitle{};
    double percentage = 0.0;
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    QString origin{};
    QString anchorLang{};
    bool isRemoved = false;

    HighlightsCompanion toCompanion() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const HighlightRow& a, const HighlightRow& b);
};
size_t qHash(const HighlightRow& row, size_t seed = 0);

using HighlightsTable = Table<HighlightRow, HighlightsCompanion>;
const HighlightsTable& highlightsTable();
