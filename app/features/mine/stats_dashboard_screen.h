#pragma once

#include "app/features/library/reading_stats.h"
#include "app/features/mine/stats_dashboard_cards.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class ActivityHeatmap;
class ReadingStatistics;
class Clock;
class PaperThemeController;
class QLabel;
class QScrollArea;
class ScreenAppBar;

// What the dashboard is built over; the three services are required and outlive it.
struct StatsDashboardServices {
    ReadingStatistics* statistics = nullptr;
    PaperThemeController* theme = nullptr;
    Clock* clock = nullptr; // today, for the heatmap
    // Shown as a pushed page: the bar's back arrow runs it. Empty: embedded.
    std::function<void()> onBack = {};
};

// "阅读成长看板": the core figures, the reading status and a year of daily activity. A drag down
// past the top of the list reloads.
class StatsDashboardScreen final : public QWidget {
    Q_OBJECT
public:
    // How far past the top the list must be dragged to reload.
    static constexpr int kPullDistance = 64;

    explicit StatsDashboardScreen(StatsDashboardServices services, QWidget* parent = nullptr);

    // Reads both figures again; completes when the screen shows them.
    [[nodiscard]] QCoro::Task<> reload();
    int reloads() const { return reloads_; }
    // A load has started and not yet ended.
    bool loading() const { return pending_ > 0; }

    ScreenAppBar* appBar() const { return appBar_; }
    ActivityHeatmap* heatmap() const { return heatmap_; }
    QScrollArea* scroller() const { return scroller_; }
    StatusBar* statusBar() const { return statusBar_; }
    // "12 分钟 阅读时长"-like texts of the four figures, and the status legend rows.
    QStringList metricTexts() const;
    QStringList legendTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFigures();
    void openDay(QDate day, DailyActivity activity);

    StatsDashboardServices services_;
    ScreenAppBar* appBar_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QLabel*> metricNumbers_;
    QList<QLabel*> metricCaptions_;
    StatusBar* statusBar_ = nullptr;
    QList<QLabel*> legendDots_;
    QList<QLabel*> legendCounts_;
    QList<QLabel*> legendLabels_;
    ActivityHeatmap* heatmap_ = nullptr;
    std::optional<ReadingStats> stats_;
    QMap<QString, DailyActivity> days_;
    int reloads_ = 0;
    int pending_ = 0;
    std::optional<int> pullFromY_;
    bool pullStarted_ = false;
};
