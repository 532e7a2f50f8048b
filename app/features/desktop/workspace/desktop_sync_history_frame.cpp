/*
 * Opens the modal frame around the widget that `page` builds, or around a placeholder when the
 * function is empty, and waits until the modal's task completes.
 */
#include "app/features/desktop/workspace/desktop_sync_history_frame.h"

#include "app/features/desktop/desktop_modal_shell.h"
#include "app/ui/coming_soon_pane.h"

using namespace Qt::StringLiterals;

QCoro::Task<> showDesktopSyncHistory(QWidget* context, PaperThemeController& theme,
                                     const DesktopSyncHistoryPage& page)
{
    const QString title = u"同步历史与诊断日志"_s;
    QWidget* child = page ? page() : new ComingSoonPane(title, LineIcon::Receipt, theme);
    QCoro::Task<> showing = showDesktopModal(context, child, title, {620, 680}, theme);
    co_await std::move(showing);
}
