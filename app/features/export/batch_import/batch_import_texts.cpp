/*
 * Turns the counts, sizes and dates of a scan plan, a planned article and an import result into
 * the Chinese strings of the wizard. The functions keep no state; the plan summary and the article
 * line pass their sizes through the same byte formatter, so units and rounding agree between them.
 */
#include "app/features/export/batch_import/batch_import_texts.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString batchImportBytesText(qint64 bytes)
{
    // A small file reads in bytes: "0 KB" would look empty.
    if (bytes < 1024)
        return QString::number(std::max<qint64>(bytes, 0)) + u" B"_s;
    // The unit is chosen before rounding, so 1,048,575 bytes miss this branch and come out as
    // "1024 KB", while one byte more gives "1.0 MB".
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
    return QString::number(std::llround(double(bytes) / 1024.0)) + u" KB"_s;
}

QString batchImportDateText(const QDateTime& date)
{
    return date.toString(u"yyyy-MM-dd"_s);
}

QString batchImportPlanSummary(const BatchScanResult& plan)
{
    return QString::number(plan.articles.size()) + u" 篇 · 图 "_s + QString::number(plan.imageCount()) +
           u" 张 · 约 "_s + batchImportBytesText(plan.estimatedBytes);
}

QString batchImportResultCounts(const BatchImportResult& result)
{
    QString text = u"成功 "_s + QString::number(result.succeeded) + u" · 跳过 "_s +
                   QString::number(result.skipped) + u" · 失败 "_s + QString::number(result.failed);
    if (result.cancelled > 0)
        text += u" · 未处理 "_s + QString::number(result.cancelled);
    return text;
}

QString batchImportOptionsLine(const BatchScanResult& plan)
{
    // Copies and downloads count together here; images whose planned action is `keep` are counted
    // apart, as missing.
    QString text = u"将导入 "_s + QString::number(plan.articles.size()) + u" 篇 · "_s +
                   QString::number(plan.copyCount() + plan.downloadCount()) + u" 张可本地化图片"_s;
    if (plan.missingCount() > 0)
        text += u" · "_s + QString::number(plan.missingCount()) + u" 处图片缺失"_s;
    return text;
}

QString batchImportArticleLine(const PlannedArticle& article)
{
    return batchImportDateText(article.date) + u" · "_s +
           QString::number(article.copyCount() + article.downloadCount()) + u" 图 · "_s +
           batchImportBytesText(article.item.size);
}
