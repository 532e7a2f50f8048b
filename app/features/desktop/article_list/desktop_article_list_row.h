#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_search.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What one article row shows, before it is drawn.
struct DesktopArticleRowContent {
    QString title;
    // Unread: the accent dot, and the title stronger.
    bool unread = false;
    bool starred = false;
    // Source label, author and row date joined by " · ".
    QString meta;
    // The primary collection's name; empty when no chip shows.
    QString chip;
    // The read progress while the bar shows (above 0.03 and below 0.98), clamped to 0..1.
    std::optional<double> progress;

    bool operator==(const DesktopArticleRowContent&) const = default;
};

// `collectionName` is the article's primary collection name when the pane shows chips.
DesktopArticleRowContent desktopArticleRowContent(const Article& article, const QString& collectionName,
                                                  const QDateTime& now);

// The line a full-text hit of the search shows under its meta line: "正文命中" and the snippet for
// a hit in the body, else the article's excerpt without label.
struct DesktopSearchHitLine {
    QString label;
    QString text;

    bool operator==(const DesktopSearchHitLine&) const = default;
};

DesktopSearchHitLine desktopSearchHitLine(const ArticleSearchResult& hit);

// Whether the row of an article with `progress` shows the progress bar.
bool desktopArticleRowShowsProgress(double progress);
