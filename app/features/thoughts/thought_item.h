#pragma once

#include "app/features/library/annotation_enums.h"
#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;
class ArticleRepository;
struct LibraryAnnotations;

// One row of the thoughts screen: a highlight with the newest thought on it, or a note on a whole
// article.
struct ThoughtItem {
    QString id; // the highlight's or the article note's
    Article article;
    QDateTime createdAt;          // of the highlight (not of its thoughts) or of the note
    std::optional<QString> quote; // none for an article note
    std::optional<QString> thought;
    bool isArticleNote = false;
    HighlightColor color = HighlightColor::Red;
    double anchor = 1.0; // where in the article, 0 to 1

    // A thought that is not blank.
    bool hasThought() const;
};

// The items of `articles` (newest saved first): per article its highlights in their order, then
// its notes; all of them newest first (items of the same instant keep that order).
QList<ThoughtItem> buildThoughtItems(const QList<Article>& articles, const LibraryAnnotations& annotations);

// Reads the live articles and all their annotations (from the repository's database) and builds
// the items off the UI thread.
[[nodiscard]] QCoro::Task<QList<ThoughtItem>> loadThoughtItems(ArticleRepository& repository,
                                                               AppDatabase& database);
