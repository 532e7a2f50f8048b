#pragma once

#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;
class ArticleRepository;
struct LibraryAnnotations;

// What a recalled item is, in this order.
enum class RecallType { thought, highlight, article };

// "thought", "highlight" or "article", as the behaviour log names it.
QString recallTypeName(RecallType type);
// "往昔思考", "划线金句", "往期好文".
QString recallTypeLabel(RecallType type);
QString recallTypeEmoji(RecallType type);

// One thing the user kept: an article, a highlighted passage or a thought.
struct RecallItem {
    // "art-", "hl-" or "note-" before the stored id.
    QString poolId = {};
    RecallType type = RecallType::article;
    Article article = {};
    QDateTime time = {};
    std::optional<QString> thought = std::nullopt;
    std::optional<QString> quote = std::nullopt;
    // Where the reader opens, 0 to 1: the top for an article, the end for an article note.
    double anchor = 0.0;
};

// Per article (newest saved first): the article, its highlights in their order, then its notes.
QList<RecallItem> buildRecallPool(const QList<Article>& articles, const LibraryAnnotations& annotations);
// Reads the live articles and their annotations in one pass and builds the pool off the UI thread.
[[nodiscard]] QCoro::Task<QList<RecallItem>> loadRecallPool(ArticleRepository& repository,
                                                            AppDatabase& database);

// "1 年前回顾" … "刚刚重温", from the time between `time` and `now`.
QString recallTimeText(const QDateTime& time, const QDateTime& now);

// A whole number drawn uniformly below the bound (at least 1).
using RecallRandom = std::function<int(int bound)>;
// The item drawn after `currentId`: uniformly among the others, or the first one when there are
// none. The pool must not be empty.
int recallNextIndex(const QList<RecallItem>& pool, const QString& currentId, const RecallRandom& random);
