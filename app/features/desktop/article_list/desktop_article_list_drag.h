#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/article.h"

#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <optional>

// The payload of the article rows dragged out of the list pane (the dragged row, or the whole
// selection it belongs to); the sidebar's collection entries read the articles back on drop.
class DesktopArticleDragData : public QMimeData {
    Q_OBJECT

public:
    // Carries the article ids, one a line, as its data, so drop targets can accept by format alone.
    static inline const QString kMimeType = QStringLiteral("application/x-lumora-article-id");

    // `articles` not empty.
    explicit DesktopArticleDragData(QList<Article> articles);

    const QList<Article>& articles() const { return articles_; }

    // The articles that `data` carries; none for a drag of anything else.
    static QList<Article> articlesOf(const QMimeData* data);

private:
    QList<Article> articles_;
};

// The small raised card that follows the pointer while an article is dragged: the card starts
// `margin` pixels in from the pixmap's top-left, the rest is its shadow.
struct DesktopArticleDragCard {
    QPixmap pixmap;
    QPoint margin;
};
// `title`: the article's, or what stands for several.
DesktopArticleDragCard desktopArticleDragCard(const QString& title, const PaperThemeData& colors,
                                              qreal devicePixelRatio);
