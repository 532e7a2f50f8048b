#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/sync/content_lifecycle.h"

#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class PaperThemeController;
class ProgressSpinner;
class QHBoxLayout;
class QLabel;
class SyncElidedLabel;
class SyncStatusDot;
class VaskButton;
// The history table's headers cannot go through moc; its row is declared here only.
struct SyncSession;

// A run's start as the history shows it: "刚刚", "N 分钟前", "N 小时前", "N 天前", else "M月D日" of
// the start; a text that is no ISO-8601 time stands as it is.
QString syncRelativeTime(const QString& startedAt, const QDateTime& now);
// What a run moved: "拉取 N" and "推送 N" (each only above 0) joined by " · "; "云端与本地一致" when
// nothing moved.
QString syncResultSummary(const SyncResult& result);
// A history row's status: its error ("同步失败" without one), what it moved, or "无变化".
QString syncSessionStatus(const SyncSession& session);
// Whether the row reads in the accent colour: a successful run that moved something.
bool syncSessionMovedRecords(const SyncSession& session);
// The row's leading icon: a check in a circle, or a struck-through cloud for a failed run.
QPixmap syncSessionIcon(bool failed, const QColor& color, int size, qreal devicePixelRatio);

// The state of content sync above the history: indicator, headline and the last result, then
// "立即同步" (disabled and "同步中…" while a run goes on) and "修改配置". Follows the notifier and
// the paper theme.
class SyncStatusCard : public QWidget {
    Q_OBJECT

public:
    SyncStatusCard(SyncStateNotifier& state, PaperThemeController& theme, std::function<void()> onSync,
                   std::function<void()> onConfigure, QWidget* parent = nullptr);

    QString headline() const;
    // The second line; empty when hidden.
    QString detail() const;
    VaskButton* syncButton() const { return syncButton_; }
    VaskButton* configButton() const { return configButton_; }

private:
    void rebuild();

    SyncStateNotifier& state_;
    PaperThemeController& theme_;
    std::function<void()> onSync_;
    std::function<void()> onConfigure_;
    SyncStatusDot* dot_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QLabel* headline_ = nullptr;
    SyncElidedLabel* detail_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    VaskButton* syncButton_ = nullptr;
    VaskButton* configButton_ = nullptr;
};

// One run of the history: icon, relative start, trigger chip, storage label, status line and
// duration, in the colours of `paper`.
class SyncSessionTile : public QWidget {
    Q_OBJECT

public:
    SyncSessionTile(const SyncSession& session, const QDateTime& now, const PaperThemeData& paper,
                    QWidget* parent = nullptr);

    QString timeText() const;
    QString statusText() const;
    QColor statusColor() const { return statusColor_; }
    // The texts of the first line in order: time, trigger and, when not empty, the label.
    QStringList firstLine() const;
    QString durationText() const;

private:
    QColor statusColor_;
    QLabel* time_ = nullptr;
    QLabel* trigger_ = nullptr;
    SyncElidedLabel* backend_ = nullptr;
    SyncElidedLabel* status_ = nullptr;
    QLabel* duration_ = nullptr;
};
