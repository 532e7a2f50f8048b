#pragma once

#include "app/features/export/backup_restore/import_types.h"

#include <QCoro/QCoroTask>
#include <QString>

class PaperThemeController;
class QWidget;

// The preview's note on what a merge does, shown when any article is merged.
extern const QString kMergeNote;

// The file's base name shortened in the middle: up to 40 characters whole, longer ones as their
// first 24 characters, "…" and their last 8.
QString ellipsizeMiddle(const QString& name);

// "导入恢复": what the analysed backup holds and what a restore will do with it. Completes with true
// when the user confirmed ("开始导入（N 篇）"), false otherwise; with nothing to add or replace the
// action is "没有需要导入的数据" and disabled.
[[nodiscard]] QCoro::Task<bool> showImportPreviewSheet(QWidget* context, PaperThemeController& theme,
                                                       ImportPreview preview);
