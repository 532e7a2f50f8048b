#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class PaperThemeController;

// Builds the sync history and diagnostics page; the sync history screen fills it.
using DesktopSyncHistoryPage = std::function<QWidget*()>;

// The sync bar's receipt: "同步历史与诊断日志" in the desktop modal frame at 620 × 680. Without a
// page the frame holds the workspace's "即将推出" pane. Completes when the frame is closed.
[[nodiscard]] QCoro::Task<> showDesktopSyncHistory(QWidget* context, PaperThemeController& theme,
                                                   const DesktopSyncHistoryPage& page);
