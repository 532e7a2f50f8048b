#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/article.h"

#include <QTimer>
#include <QWidget>

// One article of a collection's page as an ArticleCard with a hairline under it, driven as a
// phone is with a finger: a click is a tap, a press held still (or the context-menu click) is a
// long press.
class CollectionArticleCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 20;

    CollectionArticleCardView(Article article, const PaperThemeData& colors, QWidget* parent = nullptr);

    const Article& article() const { return article_; }
    // The card's height at `width`; the view takes it whenever its width changes.
    int heightAt(int width) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect cardRect(const QRect& rect) const;

    Article article_;
    PaperThemeData colors_;
    QTimer hold_;
    QPoint pressPos_;
    bool pressing_ = false;
    bool held_ = false;
};

// The hairline between a collection's header and its articles, indented 20 on both sides.
QWidget* collectionDetailDivider(const PaperThemeData& colors);
