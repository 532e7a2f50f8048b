#pragma once

#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// Whether a library view of this kind lists the article (collections: by `collectionArticleIds`).
bool desktopSectionHolds(const Article& article, DesktopNavKind kind,
                         const QSet<QString>& collectionArticleIds);

// filterAndSortDesktopArticles over one loaded library, with work that follows what changed: the
// lower-cased fields and both orders are made once with the library (off the UI thread), and a
// query that extends one of the last few searches only the rows that one kept; a query typed again
// (after a deletion) is answered from memory.
class DesktopArticleFilter {
public:
    DesktopArticleFilter() = default;
    explicit DesktopArticleFilter(QList<Article> articles);

    const QList<Article>& articles() const { return articles_; }

    // The row of the article with this id when the one held is older (a lower revision).
    std::optional<qsizetype> rowToReplace(const Article& article) const;
    // Puts `article` in place of the one at `row` and forgets the remembered answers; the orders
    // follow its times. A list of all articles handed out before shares the rows and is copied.
    void replace(qsizetype row, const Article& article);

    // Exactly filterAndSortDesktopArticles(articles(), section, collectionArticleIds, query).
    QList<Article> visible(const DesktopNavSection& section, const QSet<QString>& collectionArticleIds,
                           const QString& query);

private:
    struct Lowered {
        QString title;
        QString author;
        QString sourceLabel;
        QString url;
    };
    // The rows a section lists for a lower-cased, trimmed needle, in the shown order, and the list
    // handed out for them.
    struct Answer {
        DesktopNavSection section;
        QSet<QString> collectionArticleIds;
        QString needle;
        std::vector<qsizetype> rows;
        QList<Article> articles;
    };

    static constexpr size_t kRememberedAnswers = 8;

    static Lowered lowered(const Article& article, const QString& sourceLabel);
    // savedOrder_ and recentOrder_ from the articles.
    void sortRows();
    bool matches(qsizetype row, const QString& needle) const;
    void remember(Answer answer);
    const std::vector<qsizetype>& orderFor(DesktopNavKind kind);
    const std::vector<qsizetype>& recentOrder();

    QList<Article> articles_;
    std::vector<Lowered> lowered_;
    // Saved time, latest first; empty when the articles already come in that order.
    std::vector<qsizetype> savedOrder_;
    std::vector<qsizetype> allRows_;
    // Updated time as text, latest first, then saved time; empty until asked for.
    std::vector<qsizetype> recentOrder_;
    // The last answers, oldest first.
    std::vector<Answer> answers_;
};
