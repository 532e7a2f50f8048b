#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the article_annotation_sync_states table.
struct ArticleAnnotationSyncStatesCompanion {
    ColumnValue<QString> articleId{};
    ColumnValue<QString> syncStatus{};
    ColumnValue<std::optional<QString>> remoteEtag{};
    ColumnValue<std::optional<QString>> remoteMtime{};
    ColumnValue<qint64> revision{};
    ColumnValue<QString> updatedAt{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static ArticleAnnotationSyncStatesCompanion insert(QString articleId);
    static ArticleAnnotationSyncStatesCompanion insert(QString articleId,
                                                       ArticleAnnotationSyncStatesCompanion others);
    QString toString() const;
    bool operator==(const ArticleAnnotationSyncStatesCompanion&) const = default;
};

// The sync bookkeeping of one article's annotation bundle.
struct AnnotationSyncStateRow {
    QString articleId{};
    QString syncStatus{};
    std::optional<QString> remoteEtag{};
    std::optional<QString> remoteMtime{};
    qint64 revision = 0;
    QString updatedAt{};

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const AnnotationSyncStateRow& a, const AnnotationSyncStateRow& b);
};
size_t qHash(const AnnotationSyncStateRow& row, size_t seed = 0);

using ArticleAnnotationSyncStatesTable = Table<AnnotationSyncStateRow, ArticleAnnotationSyncStatesCompanion>;
const ArticleAnnotationSyncStatesTable& articleAnnotationSyncStatesTable();
