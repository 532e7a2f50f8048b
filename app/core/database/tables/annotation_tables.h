#pragma once

#include "app/core/database/column_value.h"
#include "app/core/database/table_schema.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Change set of the highlight_notes table.
struct HighlightNotesCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> highlightId{};
    ColumnValue<QString> content{};
    ColumnValue<qint64> createdAt{};
    ColumnValue<std::optional<qint64>> updatedAt{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static HighlightNotesCompanion insert(QString id, QString highlightId, QString content, qint64 createdAt);
    static HighlightNotesCompanion insert(QString id, QString highlightId, QString content, qint64 createdAt,
                                          HighlightNotesCompanion others);
    QString toString() const;
    bool operator==(const HighlightNotesCompanion&) const = default;
};

// One thought written on a highlight.
struct HighlightNoteRow {
    QString id{};
    QString highlightId{};
    QString content{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    bool isRemoved = false;

    HighlightNotesCompanion toCompanion() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const HighlightNoteRow& a, const HighlightNoteRow& b);
};
size_t qHash(const HighlightNoteRow& row, size_t seed = 0);

using HighlightNotesTable = Table<HighlightNoteRow, HighlightNotesCompanion>;
const HighlightNotesTable& highlightNotesTable();

// Change set of the highlight_ai_threads table.
struct HighlightAiThreadsCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> highlightId{};
    ColumnValue<qint64> createdAt{};
    ColumnValue<std::optional<qint64>> updatedAt{};
    ColumnValue<std::optional<QString>> model{};
    ColumnValue<QString> status{};
    ColumnValue<QString> messagesJson{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static HighlightAiThreadsCompanion insert(QString id, QString highlightId, qint64 createdAt,
                                              QString messagesJson);
    static HighlightAiThreadsCompanion insert(QString id, QString highlightId, qint64 createdAt,
                                              QString messagesJson, HighlightAiThreadsCompanion others);
    QString toString() const;
    bool operator==(const HighlightAiThreadsCompanion&) const = default;
};

// One conversation with the AI assistant kept on a highlight; its messages as one JSON array text.
struct HighlightAiThreadRow {
    QString id{};
    QString highlightId{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    std::optional<QString> model{};
    QString status{};
    QString messagesJson{};
    bool isRemoved = false;

    HighlightAiThreadsCompanion toCompanion() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const HighlightAiThreadRow& a, const HighlightAiThreadRow& b);
};
size_t qHash(const HighlightAiThreadRow& row, size_t seed = 0);

using HighlightAiThreadsTable = Table<HighlightAiThreadRow, HighlightAiThreadsCompanion>;
const HighlightAiThreadsTable& highlightAiThreadsTable();

// Change set of the article_notes table.
struct ArticleNotesCompanion {
    ColumnValue<QString> id{};
    ColumnValue<QString> articleId{};
    ColumnValue<QString> content{};
    ColumnValue<qint64> createdAt{};
    ColumnValue<std::optional<qint64>> updatedAt{};
    ColumnValue<bool> isRemoved{};
    ColumnValue<qint64> rowid{}; // SQLite's own row id; never set, never written

    // A new row: the required columns, plus any of `others`.
    static ArticleNotesCompanion insert(QString id, QString articleId, QString content, qint64 createdAt);
    static ArticleNotesCompanion insert(QString id, QString articleId, QString content, qint64 createdAt,
                                        ArticleNotesCompanion others);
    QString toString() const;
    bool operator==(const ArticleNotesCompanion&) const = default;
};

// One note on a whole article.
struct ArticleNoteRow {
    QString id{};
    QString articleId{};
    QString content{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    bool isRemoved = false;

    ArticleNotesCompanion toCompanion() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const ArticleNoteRow& a, const ArticleNoteRow& b);
};
size_t qHash(const ArticleNoteRow& row, size_t seed = 0);

using ArticleNotesTable = Table<ArticleNoteRow, ArticleNotesCompanion>;
const ArticleNotesTable& articleNotesTable();
