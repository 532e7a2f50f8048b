#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the collections table.
struct CollectionsCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> name{};
    ColumnValue<QString> description{};
    ColumnValue<qint64> createdAt{};
    ColumnValue<std::optional<qint64>> updatedAt{};
    ColumnValue<QString> syncStatus{};
    ColumnValue<std::optional<QString>> remoteEtag{};
    ColumnValue<std::optional<QString>> remoteMtime{};
    ColumnValue<qint64> revision{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static CollectionsCompanion insert(QString id, QString name, qint64 createdAt);
    static CollectionsCompanion insert(QString id, QString name, qint64 createdAt,
                                       CollectionsCompanion others);
    QString toString() const;
    bool operator==(const CollectionsCompanion&) const = default;
};

// One collection of the user; a deleted one keeps its row with the removed flag.
struct CollectionRow {
    QString id{};
    QString name{};
    QString description{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    QString syncStatus{};
    std::optional<QString> remoteEtag{};
    std::optional<QString> remoteMtime{};
    qint64 revision = 0;
    bool isRemoved = false;

    CollectionRow copyWith(const CollectionsCompanion& changes) const;
    // The row as the values of a write: its null nullable fields are left out, so an update keeps
    // what is stored there.
    CollectionsCompanion asWriteValues() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const CollectionRow& a, const CollectionRow& b);
};
size_t qHash(const CollectionRow& row, size_t seed = 0);

using CollectionsTable = Table<CollectionRow, CollectionsCompanion>;
const CollectionsTable& collectionsTable();

// Change set of the article_collections table.
struct ArticleCollectionsCompanion {
    ColumnValue<QString> articleId{};
    ColumnValue<QString> collectionId{};
    ColumnValue<qint64> addedAt{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row; every column is required.
    static ArticleCollectionsCompanion insert(QString articleId, QString collectionId, qint64 addedAt);
    QString toString() const;
    bool operator==(const ArticleCollectionsCompanion&) const = default;
};

// One membership of an article in a collection.
struct ArticleCollectionRow {
    QString articleId{};
    QString collectionId{};
    qint64 addedAt = 0;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const ArticleCollectionRow& a, const ArticleCollectionRow& b);
};
size_t qHash(const ArticleCollectionRow& row, size_t seed = 0);

using ArticleCollectionsTable = Table<ArticleCollectionRow, ArticleCollectionsCompanion>;
const ArticleCollectionsTable& articleCollectionsTable();
