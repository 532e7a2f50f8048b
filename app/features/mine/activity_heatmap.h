#pragma once

#include "app/features/mine/activity_heatmap_geometry.h"

#include <QMap>
#include <QWidget>
#include <optional>
#include <utility>

class Clock;
class PaperThemeController;

// A year of daily activity as one painted widget: weekday labels, the weeks in a strip that
// scrolls sideways (starting at its right end, today's week), month labels, and the legend. A
// click on a day with activity reports it.
class ActivityHeatmap final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelColumn = 20;
    static constexpr int kHead = 14;
    static constexpr int kSpacing = 3;

    ActivityHeatmap(Clock& clock, PaperThemeController& theme, QWidget* parent = nullptr);

    void setDays(QMap<QString, DailyActivity> days);
    const QMap<QString, DailyActivity>& days() const { return days_; }
    // The year as of the clock's today.
    HeatmapYear year() const;
    double cellSize() const;
    // How far the strip is scrolled from its left end, and the most it can be.
    int scrollX() const { return scrollX_; }
    int maxScrollX() const;
    void scrollTo(int x);
    // The day under `point`, if a cell lies there.
    std::optional<QDate> dayAt(QPointF point) const;
    // Where the cell of `day` is drawn now.
    QRectF cellRect(QDate day) const;
    // The month labels drawn now and their boxes. A label an edge of the strip would cut is left
    // out: half a number reads as another month.
    QList<std::pair<QString, QRectF>> monthLabels() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void dayTapped(QDate day, DailyActivity activity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int stripWidth() const { return width() - kLabelColumn; }
    int contentWidth() const;

    Clock& clock_;
    PaperThemeController& theme_;
    QMap<QString, DailyActivity> days_;
    int scrollX_ = 0;
    bool atRightEnd_ = true;
    std::optional<QPointF> pressAt_;
    int pressScrollX_ = 0;
    bool dragged_ = false;
};
