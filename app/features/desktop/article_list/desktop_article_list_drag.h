#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/article.h"

#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <optional>

// The payload of an article row dragged out of the list pane; the sidebar's collection entries
// read the article back on drop.
class DesktopArticleDragData : public QMimeData {
    Q_OBJECT

public:
    // Carries the article id as its data, so drop targets can accept by format alone.
    static inline const QString kMimeType = QStringLiteral("application/x-lumora-article-id");

    explicit DesktopArticleDragData(Article article);

    const Article& article() const { return article_; }

    // The article that `data` carries; none for a drag of anything else.
    static std::optional<Article> articleOf(const QMimeData* data);

private:
    Article article_;
};

// The small raised card that follows the pointer while an article is dragged: the card starts
// `margin` pixels in from the pixmap's top-left, the rest is its shadow.
struct DesktopArticleDragCard {
    QPixmap pixmap;
    QPoint margin;
};
DesktopArticleDragCard desktopArticleDragCard(const QString& title, const PaperThemeData& colors,
                                              qreal devicePixelRatio);
