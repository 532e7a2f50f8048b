#pragma once

#include "app/ui/touch_flick.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

// The phone library's list, driven with a finger or a mouse alike (touches reach it as mouse
// events): a click is a tap, a press held still is a long press, a drag down from the list's top
// pulls to refresh, and any other drag scrolls the list and flicks it on with kinetic scrolling.
// A press while the list still glides stops it and is no tap.
class LibraryListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kPullThreshold = 72;

    explicit LibraryListView(QWidget* parent = nullptr);

    // The refresh indicator spins at the top while a pull's work runs.
    void setRefreshing(bool refreshing);
    bool refreshing() const { return refreshing_; }
    void setAccent(const QColor& accent);

Q_SIGNALS:
    void tapped(const QModelIndex& index);
    void longPressed(const QModelIndex& index);
    void pullRequested();
    // Before the rows are laid out at a new width.
    void viewportWidthChanging(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetGesture();

    QTimer hold_;
    QTimer spin_;
    KineticDrag drag_;
    QPersistentModelIndex pressed_;
    QPoint pressPos_;
    ulong pressTime_ = 0;
    bool pressing_ = false;
    bool stoppedGlide_ = false;
    bool moved_ = false;
    bool held_ = false;
    bool pullArmed_ = false;
    int pull_ = 0;
    bool refreshing_ = false;
    int spinStep_ = 0;
    QColor accent_;
};
