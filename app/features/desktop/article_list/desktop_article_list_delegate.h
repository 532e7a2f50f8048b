#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/article.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct DesktopSearchHitLine;
class Clock;
class DesktopArticleListModel;

// Draws the rows of DesktopArticleListModel: pending saves with their spinner, articles with the
// unread dot, title, star, source line, chip and progress bar, and the dividers between rows.
//
// Row heights follow the title's line count (one or two). With 10,000 rows these are estimated
// from cached glyph advances, since measuring each title would cost more than a frame; a row
// drawn with a different count corrects its height.
class DesktopArticleListDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    DesktopArticleListDelegate(Clock& clock, QObject* parent = nullptr);
    ~DesktopArticleListDelegate() override;

    void setColors(const PaperThemeData& colors);
    // The width of every row; a change drops the heights known so far.
    void setRowWidth(int width);
    // Forgets every row's height.
    void resetHeights();
    // Call when the model's rows were replaced: heights stay known by article, and by list for the
    // lists shown last.
    void rowsReplaced(const DesktopArticleListModel& model);
    // The selection's background moves from one row to another; `progress` runs 0 to 1.
    void setSelectionFade(std::optional<QString> fromId, std::optional<QString> toId, double progress);
    // The pending rows' spinner, in turns (0 to 1).
    void setSpinnerTurn(double turn);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The title's share of a row `rowWidth` wide.
    static double titleWidth(int rowWidth, bool unread, bool starred);

private:
    class TitleLines;

    int rowHeight(const DesktopArticleListModel& model, int row) const;
    double selectionShare(const QString& id) const;
    void paintPending(QPainter& painter, const QRect& rect, const QString& url) const;
    void paintArticle(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                      const QRect& rect) const;
    void paintHitLine(QPainter& painter, const DesktopSearchHitLine& hit, const QRectF& box) const;
    void paintDivider(QPainter& painter, const QRect& rowRect) const;

    Clock& clock_;
    PaperThemeData colors_;
    int rowWidth_ = 335;
    std::optional<QString> fadeFrom_;
    std::optional<QString> fadeTo_;
    double fade_ = 1.0;
    double spinnerTurn_ = 0.0;
    QFont pendingTitleFont_;
    QFont pendingUrlFont_;
    QFont metaFont_;
    QFont chipFont_;
    std::unique_ptr<TitleLines> titleLines_;
    // By row, for the rows as they are; -1 where not known yet.
    std::shared_ptr<QList<int>> heights_ = std::make_shared<QList<int>>();
    struct KnownList {
        QList<Article> articles;
        std::shared_ptr<QList<int>> heights;
    };
    static constexpr size_t kKnownLists = 4;
    mutable std::vector<KnownList> knownLists_;
    // By the address of the article's id text, across row changes, with what the height was worked
    // out from; no divider.
    struct ArticleHeight {
        QString title;
        bool unread = false;
        bool starred = false;
        bool progress = false;
        bool hit = false;
        int height = -1;
    };
    mutable QHash<const QChar*, ArticleHeight> articleHeights_;
    mutable int longestList_ = 0;
};
