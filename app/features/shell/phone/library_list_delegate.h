#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/widgets/article_card.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <optional>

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
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int rowHeight(const LibraryListModel& model, int row, int width) const;
    void paintSaving(QPainter& painter, const QRect& rect, const QString& url) const;
    void paintStale(QPainter& painter, const QRect& rect, const LibraryListModel& model, int row) const;

    PaperThemeData colors_;
    double phase_ = 0;
    // The lines a title or excerpt takes at the wrap width below, so a reload of a large library
    // shapes no text it has shaped before.
    int textLines(QHash<QString, int>& cache, const QString& text, const QFont& font, int wrap) const;

    mutable QHash<int, int> heights_;
    mutable QHash<QString, int> titleLines_;
    mutable QHash<QString, int> excerptLines_;
    // Card height by title and excerpt lines, in and out of multi-select.
    mutable QHash<int, int> cardHeights_;
    mutable int linesWrap_ = -1;
    // A card with no article, out of and in multi-select, for its fonts and widths.
    mutable std::optional<ArticleCard> probes_[2];
    int rowWidth_ = 390;
};
