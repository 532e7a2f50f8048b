#pragma once

#include "app/features/library/reading_stats.h"
#include "app/features/mine/mine_texts.h"
#include "app/features/sync/content_lifecycle.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class PaperThemeController;
class ProgressSpinner;
class QLabel;
class QPushButton;
class SessionNotifier;

// A rounded card of the "我的" tab: one tap target as a whole.
class MineCard : public QWidget {
    Q_OBJECT
public:
    MineCard(PaperThemeController& theme, std::function<void()> onTap, QWidget* parent = nullptr);
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    PaperThemeController& theme_;

private:
    std::function<void()> onTap_;
};

// The account header: the avatar, the signed-in name (or "登录 / 注册") with its line under it,
// and a chevron. It follows the session; null sessions: always signed out.
class AccountHeaderCard final : public MineCard {
    Q_OBJECT
public:
    // `avatar` builds the user's picture over the given fallback square; empty: the square alone.
    AccountHeaderCard(PaperThemeController& theme, SessionNotifier* sessions,
                      const std::function<QWidget*(QWidget* fallback)>& avatar, std::function<void()> onTap,
                      QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;

private:
    void showSession();
    void applyTheme();

    SessionNotifier* sessions_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* chevron_ = nullptr;
};

// The reading statistics card: the streak chip and three figures (reading time, articles read,
// thoughts). Missing figures show as zeros.
class MineStatsCard final : public MineCard {
    Q_OBJECT
public:
    MineStatsCard(PaperThemeController& theme, std::function<void()> onTap, QWidget* parent = nullptr);

    void setStats(const std::optional<ReadingStats>& stats);
    QString streakText() const;
    // "2.5 h", "3 篇", "40 条".
    QStringList figureTexts() const;

private:
    void applyTheme();

    QLabel* label_ = nullptr;
    QLabel* streak_ = nullptr;
    QLabel* details_ = nullptr;
    QList<QLabel*> numbers_;
    QList<QLabel*> units_;
    QList<QLabel*> captions_;
    QList<QWidget*> rules_;
};

// "多端云同步": the sync state's pill and line, and "立即同步", disabled while a run goes on.
class MineSyncTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 52;

    // `state` null: always idle.
    MineSyncTile(PaperThemeController& theme, const SyncStateNotifier* state, std::function<void()> onSyncNow,
                 std::function<void()> onOpen, QWidget* parent = nullptr);

    MineSyncTexts texts() const { return texts_; }
    QPushButton* syncButton() const { return button_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showState();

    PaperThemeController& theme_;
    const SyncStateNotifier* state_;
    std::function<void()> onOpen_;
    MineSyncTexts texts_;
    QLabel* icon_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* pill_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* chevron_ = nullptr;
};
