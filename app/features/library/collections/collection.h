#pragma once

#include "app/features/library/article.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct CollectionRow;

// A user's named group of articles. Its members live in the article–collection links, its cover
// choice in the preferences (CollectionCoverCodec).
struct Collection {
    QString id;          // "col-" and the epoch millisecond of creation
    QString name;        // trimmed
    QString description; // trimmed; "" when there is none
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt; // none when the row has none

    // Both times read from epoch milliseconds as local date-times.
    static Collection fromRow(const CollectionRow& row);

    bool operator==(const Collection&) const = default;
};

// One entry of the collection list.
struct CollectionOverview {
    Collection collection;
    int articleCount = 0; // live members only
    std::optional<QString> cover;
    QList<Article> preview; // the first three live members, most recently added first
};

// One collection with all its live members, most recently added first.
struct CollectionDetail {
    Collection collection;
    QList<Article> articles;
    std::optional<QString> cover;
};
