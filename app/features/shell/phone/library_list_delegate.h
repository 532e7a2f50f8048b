#pragma once

#include "app/core/theme/paper_theme.h"

#include <QHash>
#include <QStyledItemDelegate>

class LibraryListModel;

// Paints the rows of the phone library: a saving card per URL in flight, the stale-article card
// and one ArticleCard per article, with a hairline between rows.
class LibraryListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kStaleMarginY = 8;

    explicit LibraryListDelegate(QObject* parent = nullptr);

    void setColors(const PaperThemeData& colors);
    // Turn of the saving cards' spinner and progress bar, 0 to 1.
    void setPhase(double phase) { phase_ = phase; }
    // Rows are laid out at this width; rows changed or the width did: heights are worked out again.
    void setRowWidth(int width);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight(const LibraryListModel& model, int row, int width) const;
    void paintSaving(QPainter& painter, const QRect& rect, const QString& url) const;
    void paintStale(QPainter& painter, const QRect& rect, const LibraryListModel& model, int row) const;

    PaperThemeData colors_;
    double phase_ = 0;
    mutable QHash<int, int> heights_;
    int rowWidth_ = 390;
};
