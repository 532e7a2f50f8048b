/*
 * Draws a year of daily activity and lets the user scroll it sideways and tap a day. Painting, hit
 * testing and label placement derive their positions from the same step (cell plus spacing) and
 * from scrollX_, so a change to the layout in one of them has to be made in the others. The year
 * is worked out from the clock whenever it is needed, while activity is looked up in days_ by date
 * key. Wheel, drag and resize all change the scroll position through scrollTo(), which clamps it
 * and remembers whether the right end is showing. A press, move and release sequence ends either
 * as a drag or as a tap that emits dayTapped.
 */
#include "app/features/mine/activity_heatmap.h"

#include "account/src/providers/notifier.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLegendGap = 8;
constexpr int kLegendSquare = 10;
constexpr int kLegendHeight = 14;
// Upper bound for the box of a month label; the box is otherwise as wide as its text.
constexpr int kMonthLabelWidth = 48;
// One entry per row, Monday first. The blank entries keep the index equal to the row, so the list
// must stay seven long.
const QStringList kWeekdayLabels = {u"一"_s, {}, u"三"_s, {}, u"五"_s, {}, {}};

QFont heatmapFont()
{
    QFont font = AppTheme::font();
    font.setPixelSize(10);
    return font;
}

// activityLevel() returns exact constants, so comparing with 0 is reliable. An empty day gets the
// border colour at half opacity and stays visible; other days get the accent with the level as its
// alpha.
QColor levelColor(const PaperThemeData& colors, int intensity)
{
    const double level = activityLevel(intensity);
    QColor color = level == 0 ? colors.border : colors.accent;
    color.setAlphaF(float(level == 0 ? 0.5 : level));
    return color;
}

} // namespace

ActivityHeatmap::ActivityHeatmap(Clock& clock, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , theme_(theme)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

// Keys must have the form activityDayKey() produces, or the days are painted as empty. The scroll
// position is kept.
void ActivityHeatmap::setDays(QMap<QString, DailyActivity> days)
{
    days_ = std::move(days);
    update();
}

HeatmapYear ActivityHeatmap::year() const
{
    // Uses the local date, so the day changes at local midnight.
    return HeatmapYear::ending(clock_.now().toLocalTime().date());
}

double ActivityHeatmap::cellSize() const
{
    return heatmapCellSize(width());
}

int ActivityHeatmap::contentWidth() const
{
    // Rounded up so that the last column can be scrolled fully into view. At width 720 a step is
    // about 13.4, so 53 columns need 711 pixels against a strip of 700, which leaves 11 to scroll.
    return int(std::ceil(year().columns * (cellSize() + kSpacing)));
}

int ActivityHeatmap::maxScrollX() const
{
    return std::max(0, contentWidth() - stripWidth());
}

void ActivityHeatmap::scrollTo(int x)
{
    // Hard stops at both ends.
    scrollX_ = std::clamp(x, 0, maxScrollX());
    // Also true when everything fits and the maximum is 0, so a widget that is narrowed later
    // still opens on today's week.
    atRightEnd_ = scrollX_ == maxScrollX();
    update();
}

QRectF ActivityHeatmap::cellRect(QDate day) const
{
    const HeatmapYear shown = year();
    const qint64 offset = shown.firstDay.daysTo(day);
    const double cell = cellSize();
    const double step = cell + kSpacing;
    // The spacing lies to the left of each cell, while vertically it lies below. paintEvent()
    // places its boxes the same way, and dayAt() relies on the match.
    const double x = kLabelColumn + double(offset / 7) * step - scrollX_ + kSpacing;
    const double y = kHead + double(offset % 7) * step;
    return {x, y, cell, cell};
}

std::optional<QDate> ActivityHeatmap::dayAt(QPointF point) const
{
    // Besides excluding the labels, this keeps the values below from being negative; int()
    // truncates towards zero and would otherwise turn a small negative offset into column or row
    // 0.
    if (point.x() < kLabelColumn || point.y() < kHead)
        return std::nullopt;
    const HeatmapYear shown = year();
    const double step = cellSize() + kSpacing;
    const int column = int((point.x() - kLabelColumn + scrollX_) / step);
    const int row = int((point.y() - kHead) / step);
    if (column < 0 || column >= shown.columns || row < 0 || row > 6)
        return std::nullopt;
    const QDate day = shown.dayAt(column, row);
    // The division assigns the gaps to a cell too, so the point is checked against the real
    // rectangle. Days after today are still returned; the release handler filters them out.
    return cellRect(day).contains(point) ? std::optional(day) : std::nullopt;
}

QSize ActivityHeatmap::sizeHint() const
{
    return {720, heightForWidth(720)};
}

int ActivityHeatmap::heightForWidth(int width) const
{
    const double step = heatmapCellSize(width) + kSpacing;
    // For width 720: 14 + 7 × 13.4 + 8 + 14, rounded up to 130.
    return int(std::ceil(kHead + 7 * step + kLegendGap + kLegendHeight));
}

void ActivityHeatmap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This can trigger another resize event, but the height depends on the width alone, so the
    // second pass sets the same value and it ends there.
    setFixedHeight(heightForWidth(width()));
    // A view at the right end stays there as the maximum changes; any other position is only
    // clamped to the new range. The flag starts out true, so the first resize scrolls to today.
    scrollTo(atRightEnd_ ? maxScrollX() : scrollX_);
}

QList<std::pair<QString, QRectF>> ActivityHeatmap::monthLabels() const
{
    const HeatmapYear shown = year();
    const double step = cellSize() + kSpacing;
    const QFontMetricsF metrics(heatmapFont());
    QList<std::pair<QString, QRectF>> labels;
    for (int column = 0; column < shown.columns; ++column) {
        if (!shown.hasMonthLabel(column))
            continue;
        const QString text = QString::number(shown.dayAt(column, 0).month()) + u"月"_s;
        const double left = kLabelColumn + column * step - scrollX_;
        const double textWidth =
            std::min<double>(kMonthLabelWidth, std::ceil(metrics.horizontalAdvance(text)));
        // Left-aligned on its column; in the last column right-aligned on it.
        const double start = column == shown.columns - 1 ? left + step - textWidth : left;
        const QRectF head(start, 0, textWidth, kHead);
        if (head.left() >= kLabelColumn && head.right() <= width())
            labels.append({text, head});
    }
    return labels;
}

void ActivityHeatmap::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const HeatmapYear shown = year();
    const double cell = cellSize();
    const double step = cell + kSpacing;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(heatmapFont());

    painter.setPen(colors.muted);
    for (int row = 0; row < 7; ++row)
        painter.drawText(QRectF(0, kHead + row * step, kLabelColumn, step), Qt::AlignLeft | Qt::AlignVCenter,
                         kWeekdayLabels.at(row));

    // The clip keeps partly scrolled cells and labels from being drawn over the weekday column.
    // The save and restore around it free the legend from the clip.
    const QRectF strip(kLabelColumn, 0, stripWidth(), kHead + 7 * step);
    painter.save();
    painter.setClipRect(strip);
    // Only columns near the visible range are painted. The extra column on each side covers cells
    // cut by an edge, and the clip trims the excess.
    const int firstColumn = std::max(0, int(scrollX_ / step) - 1);
    const int lastColumn = std::min(shown.columns - 1, int((scrollX_ + stripWidth()) / step) + 1);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const double left = kLabelColumn + column * step - scrollX_;
        for (int row = 0; row < 7; ++row) {
            const QDate day = shown.dayAt(column, row);
            // Only the last column can reach past today: on a Wednesday it shows three cells.
            if (day > shown.today)
                continue; // transparent
            const QRectF box(left + kSpacing, kHead + row * step, cell, cell);
            const auto found = days_.constFind(activityDayKey(day));
            const int intensity = found == days_.constEnd() ? 0 : activityIntensity(*found);
            painter.setPen(Qt::NoPen);
            painter.setBrush(levelColor(colors, intensity));
            painter.drawRoundedRect(box, cell / 3, cell / 3);
            if (day == shown.today) {
                painter.setPen(QPen(colors.accent, 1));
                painter.setBrush(Qt::NoBrush);
                // Inset by half the pen width so that the one-pixel outline stays inside the cell.
                painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cell / 3, cell / 3);
            }
        }
    }
    painter.setPen(colors.muted);
    for (const auto& [text, head] : monthLabels())
        painter.drawText(head, Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();

    // The legend, right-aligned under the grid (which may end before the widget does).
    const QFontMetrics metrics(painter.font());
    const double legendTop = kHead + 7 * step + kLegendGap;
    // Laid out from right to left, starting at the widget's edge or at the end of the grid,
    // whichever comes first. Each item moves x left by its own width before it is drawn.
    double x = std::min<double>(width(), kLabelColumn + contentWidth() - scrollX_);
    const QString more = u"多"_s;
    x -= metrics.horizontalAdvance(more);
    painter.setPen(colors.muted);
    painter.drawText(QRectF(x, legendTop, metrics.horizontalAdvance(more), kLegendHeight), Qt::AlignVCenter,
                     more);
    // One sample intensity from each non-empty level, strongest first: they map to 1, 0.75, 0.5
    // and 0.25.
    for (int intensity : {10, 6, 3, 1}) {
        x -= kSpacing + kLegendSquare;
        painter.setPen(Qt::NoPen);
        painter.setBrush(levelColor(colors, intensity));
        painter.drawRoundedRect(QRectF(x, legendTop + 2, kLegendSquare, kLegendSquare), 2.5, 2.5);
    }
    const QString less = u"少"_s;
    x -= kSpacing + metrics.horizontalAdvance(less);
    painter.setPen(colors.muted);
    painter.drawText(QRectF(x, legendTop, metrics.horizontalAdvance(less), kLegendHeight), Qt::AlignVCenter,
                     less);
}

void ActivityHeatmap::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A horizontal delta wins; otherwise the vertical wheel scrolls sideways. A usual notch of 120
    // moves the strip by 60 pixels.
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    if (maxScrollX() == 0 || steps == 0) {
        // With nothing to scroll, the event is left to the parent, so a surrounding scroll area
        // can still move.
        event->ignore();
        return;
    }
    scrollTo(scrollX_ - steps / 2);
    event->accept();
}

void ActivityHeatmap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressAt_ = event->position();
    pressScrollX_ = scrollX_;
    dragged_ = false;
}

void ActivityHeatmap::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_)
        return QWidget::mouseMoveEvent(event);
    const double moved = event->position().x() - pressAt_->x();
    // Up to 4 pixels of sideways movement still count as a click. Once exceeded, the gesture
    // remains a drag even if the pointer returns.
    if (std::abs(moved) > 4)
        dragged_ = true;
    if (dragged_)
        scrollTo(pressScrollX_ - int(moved));
}

void ActivityHeatmap::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the reset, which must happen on every release so that the next gesture starts
    // fresh.
    const bool wasDrag = dragged_;
    pressAt_.reset();
    dragged_ = false;
    if (wasDrag || event->button() != Qt::LeftButton)
        return;
    const std::optional<QDate> day = dayAt(event->position());
    const QDate today = year().today;
    if (!day || !activityDayTappable(days_, *day, today))
        return;
    Q_EMIT dayTapped(*day, days_.value(activityDayKey(*day)));
}
