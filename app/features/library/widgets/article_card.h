#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/article.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

// What one card shows besides its article.
struct ArticleCardInputs {
    Article article = {};
    // Emphasised in title and excerpt when not blank.
    QString query = {};
    // Replaces the article's excerpt (a search snippet).
    std::optional<QString> excerpt = std::nullopt;
    // "正文命中" in search results.
    std::optional<QString> matchLabel = std::nullopt;
    bool selectionMode = false;
    bool selected = false;
    // The article's primary collection, as a tag.
    std::optional<QString> collectionName = std::nullopt;
};

// The one article row of the phone layout's lists (library, search results, a collection's
// articles), painted by their delegates: title, excerpt, source and saved day, optional tag and
// match label, the mark of an article still waiting for its body, reading progress and star.
class ArticleCard {
public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 14;
    static constexpr int kSelectionMark = 22;
    static constexpr int kTagMaxWidth = 96;
    static constexpr double kPendingOpacity = 0.6;
    static inline const QColor kStarColor = QColor(0xFF, 0x5A, 0x7A);

    ArticleCard(ArticleCardInputs inputs, const PaperThemeData& colors);

    // The excerpt line's text: the replacing one when given, else the article's.
    QString shownExcerpt() const;
    // None for a read article; else 0 (unread) or the progress within 0..1.
    std::optional<double> progressRing() const;
    bool pendingContent() const { return !inputs_.article.contentPath.has_value(); }

    int heightFor(int width) const;
    // The same from line counts a list worked out (and keeps) itself.
    int heightForLines(int titleLines, int excerptLines) const;
    // The width the title and excerpt wrap at in a row `width` wide.
    int textWidth(int width) const;
    const QFont& titleFont() const { return titleFont_; }
    const QFont& excerptFont() const { return excerptFont_; }
    void paint(QPainter& painter, const QRect& rect) const;

    const ArticleCardInputs& inputs() const { return inputs_; }

private:
    int contentLeft(const QRect& rect) const;
    void paintMeta(QPainter& painter, const QRectF& row) const;

    ArticleCardInputs inputs_;
    PaperThemeData colors_;
    QFont titleFont_;
    QFont excerptFont_;
    QFont labelFont_;
    QFont metaFont_;
};
