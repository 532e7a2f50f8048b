#pragma once

#include "app/features/export/batch_import/batch_import_engine.h"

#include <QDateTime>
#include <QString>

// The texts of the batch import's wizard that depend on numbers.

// Below 1 KiB whole bytes and " B" (0 for less); from 1 048 576 on MiB with one decimal and " MB";
// else whole KiB and " KB".
QString batchImportBytesText(qint64 bytes);
// YYYY-MM-DD in the date's own time zone.
QString batchImportDateText(const QDateTime& date);
// "12 篇 · 图 30 张 · 约 4.2 MB".
QString batchImportPlanSummary(const BatchScanResult& plan);
// "成功 a · 跳过 b · 失败 c", and " · 未处理 d" when articles were never started.
QString batchImportResultCounts(const BatchImportResult& result);
// "将导入 n 篇 · m 张可本地化图片", and " · k 处图片缺失" when some are missing.
QString batchImportOptionsLine(const BatchScanResult& plan);
// The row under an article's title: date, images to store and file size.
QString batchImportArticleLine(const PlannedArticle& article);
