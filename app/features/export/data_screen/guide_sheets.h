#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class PaperThemeController;
class QWidget;

// The sheets that explain the full backup and the restore before they start. Each completes with
// true when the user pressed its action, false when the sheet was closed any other way.

// "导入恢复": where backup files come from and what the preview guards; with a backup folder
// configured, a footnote points at the snapshots.
[[nodiscard]] QCoro::Task<bool> showImportGuideSheet(QWidget* context, PaperThemeController& theme,
                                                     bool backupConfigured);
// "整库备份": what the archive holds (with `sizeText` when known) and where it goes afterwards.
[[nodiscard]] QCoro::Task<bool> showFullBackupGuideSheet(QWidget* context, PaperThemeController& theme,
                                                         std::optional<QString> sizeText);
