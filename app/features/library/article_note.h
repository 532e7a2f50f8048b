#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A note on a whole article.
struct ArticleNote {
    QString id{}; // "anote-" and unique epoch milliseconds
    QString articleId{};
    QString content{};
    QDateTime createdAt{};
    std::optional<QDateTime> updatedAt{}; // absent while never changed
};
