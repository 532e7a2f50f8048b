#pragma once

#include "app/features/library/reading_stats.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class PaperThemeController;
class QLabel;
class QVBoxLayout;

// A card of the dashboard: a rounded box in the surface colour with a thin outline and a small
// title in the accent colour, above its content.
class StatsCard : public QWidget {
    Q_OBJECT
public:
    StatsCard(PaperThemeController& theme, const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    PaperThemeController& theme_;
    QLabel* title_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

// One figure of the core metrics: number, unit and caption.
struct StatsMetric {
    QString number;
    QString unit;
    QString caption;
};
// The four figures, row by row; a missing `stats` gives zeros.
QList<StatsMetric> statsMetrics(const ReadingStats* stats);

// A segment of the status bar: its share of the read, reading and unread counts.
struct StatusSegment {
    enum class Kind { Read, Reading, Unread };
    Kind kind;
    double share;
};
// The segments left to right; a count of 0 gives none; a library without articles one unread
// piece.
QList<StatusSegment> statusSegments(const ReadingStats& stats);

// The rounded bar of the status card, 10 high.
class StatusBar final : public QWidget {
    Q_OBJECT
public:
    StatusBar(PaperThemeController& theme, QWidget* parent = nullptr);
    void setStats(const ReadingStats& stats);
    const QList<StatusSegment>& segments() const { return segments_; }
    static QColor colorOf(StatusSegment::Kind kind, const QColor& accent, const QColor& muted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaperThemeController& theme_;
    QList<StatusSegment> segments_;
};
