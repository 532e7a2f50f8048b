#pragma once

#include "app/core/theme/paper_theme.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

class QScrollBar;

// The scrolling list of the pane. It takes no focus and keeps no selection of its own: a click on
// a row, a secondary click and a press held for 220 ms become signals. Its scroll bar floats over
// the rows, so rows keep their width; with no rows it shows the pane's empty note.
class DesktopArticleListView : public QListView {
    Q_OBJECT

public:
    static constexpr int kHoldToDragMs = 220;

    explicit DesktopArticleListView(QWidget* parent = nullptr);

    void setColors(const PaperThemeData& colors);
    void setEmptyNote(const QString& note);
    QString emptyNote() const { return emptyNote_; }
    // Lays out pending changes now, so every row's geometry is known.
    void layoutNow();

Q_SIGNALS:
    // `modifiers`: the keys held at the release (Shift and Ctrl select several rows).
    void rowClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPos);
    // `grabOffset` is where the row was pressed, from its top-left corner.
    void rowDragRequested(const QModelIndex& index, const QPoint& grabOffset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isArticle(const QModelIndex& index) const;
    void placeScrollBar();

    PaperThemeData colors_;
    QString emptyNote_;
    QScrollBar* bar_ = nullptr;
    QTimer hold_;
    QPersistentModelIndex pressed_;
    QPoint pressPos_;
};
