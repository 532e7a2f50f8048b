#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The sync_status of an article whose only change since it was last synced is its reading state
// (progress, last read time): pushed like "pending", but it gives way to a removal of the article
// made on another device. Every other change makes it "pending".
inline const QString kArticleReadingOnlyPending = QStringLiteral("pending_reading");

// Change set of the articles table.
struct ArticlesCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> url{};
    ColumnValue<QString> title{};
    ColumnValue<QString> author{};
    ColumnValue<QString> source{};
    ColumnValue<std::optional<QString>> publishedAt{};
    ColumnValue<std::optional<QString>> contentPath{};
    ColumnValue<QString> excerpt{};
    ColumnValue<std::optional<QString>> coverImage{};
    ColumnValue<qint64> status{};
    ColumnValue<double> readProgress{};
    ColumnValue<qint64> starred{};
    ColumnValue<qint64> savedAt{};
    ColumnValue<std::optional<qint64>> lastReadAt{};
    ColumnValue<qint64> imageStatus{};
    ColumnValue<QString> syncStatus{};
    ColumnValue<std::optional<QString>> remoteEtag{};
    ColumnValue<std::optional<QString>> remoteMtime{};
    ColumnValue<qint64> revision{};
    ColumnValue<QString> updatedAt{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<bool> contentSynced{};
    ColumnValue<qint64> contentVersion{};
    ColumnValue<qint64> localContentVersion{};
    ColumnValue<std::optional<QString>> contentHash{};
    ColumnValue<std::optional<QString>> imageHashes{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static ArticlesCompanion insert(QString id, QString title, QString source, qint64 savedAt);
    static ArticlesCompanion insert(QString id, QString title, QString source, qint64 savedAt,
                                    ArticlesCompanion others);
    QString toString() const;
    bool operator==(const ArticlesCompanion&) const = default;
};

// One saved article (a live one, one in the recycle bin, or a purged tombstone).
struct ArticleRow {
    QString id{};
    QString url{};
    QString title{};
    QString author{};
    QString source{};
    std::optional<QString> publishedAt{};
    std::optional<QString> contentPath{};
    QString excerpt{};
    std::optional<QString> coverImage{};
    qint64 status = 0;
    double readProgress = 0.0;
    qint64 starred = 0;
    qint64 savedAt = 0;
    std::optional<qint64> lastReadAt{};
    qint64 imageStatus = 0;
    QString syncStatus{};
    std::optional<QString> remoteEtag{};
    std::optional<QString> remoteMtime{};
    qint64 revision = 0;
    QString updatedAt{};
    bool isRemoved = false;
    bool contentSynced = false;
    qint64 contentVersion = 0;
    qint64 localContentVersion = 0;
    // The SHA-256 (hex) of the text of `contentVersion` as the record names it; none while this
    // device's own edit is not yet sent, empty for a text sent before texts were named.
    std::optional<QString> contentHash{};
    // The pictures of that text as the record names them (a JSON object of file name to SHA-256
    // hex); none when the record names none (sent by an older build).
    std::optional<QString> imageHashes{};

    ArticleRow copyWith(const ArticlesCompanion& changes) const;
    ArticlesCompanion toCompanion() const;
    // The row as the values of a write: its null nullable fields are left out, so an update keeps
    // what is stored there.
    ArticlesCompanion asWriteValues() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const ArticleRow& a, const ArticleRow& b);
};
size_t qHash(const ArticleRow& row, size_t seed = 0);

using ArticlesTable = Table<ArticleRow, ArticlesCompanion>;
const ArticlesTable& articlesTable();
