#pragma once

#include "account/src/cloud/cloud_connection_test.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class AppToast;
class Clock;
class ContentLifecycle;
class PaperThemeController;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ScreenAppBar;
class ShareService;
class SyncSessionTile;
class SyncStatusCard;
class WatchSubscription;
// The database headers cannot go through moc; the history row is declared here only.
struct SyncSession;

// What the sync history screen works with; each outlives it.
struct SyncHistoryScreenServices {
    // Its sync state and its runs ("立即同步").
    ContentLifecycle* lifecycle = nullptr;
    // The database whose history the lifecycle writes.
    AppDatabase* database = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    // Puts the reports on the clipboard.
    ShareService* share = nullptr;
    // "Now" of the relative start times.
    Clock* clock = nullptr;
    // The connection test of the cloud settings screen that "修改配置" opens.
    CloudConnectionTester connectionTest = {};
};

// "同步历史": the state of content sync with "立即同步" and "修改配置", the recent runs newest first
// (following the history table), and the diagnostics sheet with both reports to copy. It writes
// nothing itself; a run started here is recorded by the lifecycle like any other. "修改配置" opens
// the cloud settings on the nearest page host.
class SyncHistoryScreen : public QWidget {
    Q_OBJECT

public:
    static inline const QString kNoCredentialMessage =
        QStringLiteral("还没有云盘凭据：先在「修改配置」里填好 WebDAV、S3 或网盘");

    explicit SyncHistoryScreen(SyncHistoryScreenServices services, QWidget* parent = nullptr);
    ~SyncHistoryScreen() override;

    // What the screen shows, for tests and screenshots.
    bool isLoading() const;
    // "加载失败：…" while the history cannot be read; empty otherwise.
    QString loadError() const;
    QString countLine() const;
    // Shown when the history has no rows.
    QWidget* emptyState() const { return empty_; }
    SyncStatusCard* statusCard() const { return card_; }
    QList<SyncSessionTile*> tiles() const;
    QToolButton* diagnosticsButton() const { return diagnostics_; }

    // "立即同步": one run with the trigger "手动", its outcome in the message bar.
    QCoro::Task<> syncNow();
    // "修改配置".
    void openConfig();
    // "同步诊断日志": builds both reports, then shows the readable one with the two copy actions.
    QCoro::Task<> showDiagnosticLogSheet();

private:
    void showSessions(std::vector<SyncSession> sessions);
    void showLoadError(std::exception_ptr error);
    void rebuildList();
    void applyTheme();

    SyncHistoryScreenServices services_;
    std::optional<std::vector<SyncSession>> sessions_;
    std::unique_ptr<WatchSubscription> watch_;
    ScreenAppBar* appBar_ = nullptr;
    QToolButton* diagnostics_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* content_ = nullptr;
    SyncStatusCard* card_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
    bool sheetOpen_ = false;
};
