/*
 * Builds the import plan from the candidate files: it sorts them by name, then reads and scans
 * them one at a time, putting them among the planned articles or among the invalid entries with a
 * reason. Reading goes through the caller's reader, while indexing the images and scanning the
 * bytes run on the background pool. The image totals are not stored but summed from the planned
 * articles on demand.
 */
#include "app/features/export/batch_import/import_plan.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kBatchImportTag = u"BatchImport"_s;

const QString kPlanNotMarkdown = u"不是 Markdown 或文本文件"_s;
const QString kPlanTooLarge = u"正文超过 10MB 上限"_s;
const QString kPlanReadFailed = u"读取失败"_s;

} // namespace

int PlannedArticle::count(PlannedImageAction action) const
{
    return static_cast<int>(std::count_if(images.begin(), images.end(),
                                          [action](const PlannedImage& i) { return i.action == action; }));
}

namespace {

int sumOver(const QList<PlannedArticle>& articles, PlannedImageAction action)
{
    int sum = 0;
    for (const PlannedArticle& article : articles)
        sum += article.count(action);
    return sum;
}

} // namespace

int BatchScanResult::copyCount() const
{
    return sumOver(articles, PlannedImageAction::copy);
}

int BatchScanResult::downloadCount() const
{
    return sumOver(articles, PlannedImageAction::download);
}

int BatchScanResult::missingCount() const
{
    return sumOver(articles, PlannedImageAction::keep);
}

QCoro::Task<BatchScanResult> buildImportPlan(ImageIndex imageIndex, QList<ImportFileItem> items,
                                             ImportFileMode mode, ImportItemReader read, const Clock& clock)
{
    // Names compare by UTF-16 code unit, so "10.md" comes before "2.md"; files of the same name
    // from different folders keep their listed order.
    std::stable_sort(items.begin(), items.end(),
                     [](const ImportFileItem& a, const ImportFileItem& b) { return a.name < b.name; });
    // Thousands of images are indexed on the pool, like everything else that grows with the folder.
    auto indexing = [imageIndex] {
        return std::make_shared<const ImageLookup>(imageIndex);
    };
    const std::shared_ptr<const ImageLookup> images = co_await runInBackground(std::move(indexing));
    BatchScanResult result;
    for (const ImportFileItem& item : std::as_const(items)) {
        // The cap counts accepted articles, not files looked at, and is tested only when another
        // file is waiting: a list that ends exactly at the cap is not marked truncated.
        if (result.articles.size() >= kMaxPlannedArticles) {
            result.truncated = true;
            break;
        }
        if (!isMarkdownExtension(importFileExtension(item.name))) {
            result.invalid.append({item.name, kPlanNotMarkdown});
            continue;
        }
        if (item.size > kMaxImportFileBytes) {
            result.invalid.append({item.name, kPlanTooLarge});
            continue;
        }
        QByteArray bytes;
        // A read that throws a standard exception costs only this file: it is logged and listed as
        // invalid, and the loop goes on.
        try {
            QCoro::Task<QByteArray> reading = read(item);
            bytes = co_await std::move(reading);
        } catch (const std::exception&) {
            logCaught(kBatchImportTag, u"read failed: "_s + item.name + u": "_s, {.level = LogLevel::Warn});
            result.invalid.append({item.name, kPlanReadFailed});
            continue;
        }
        // The job holds its own copies and shares the lookup through its pointer, so nothing it
        // uses on the pool refers to the loop's variables.
        auto scan = [bytes, name = item.name, dir = item.dir, images, mode] {
            return scanImportFile(bytes, name, dir, *images, mode);
        };
        ScannedImportFile scanned = co_await runInBackground(std::move(scan));
        // A parse error alone does not reject the file; only an invalid reason does.
        if (scanned.parseError)
            UnifiedLog::error(kBatchImportTag, u"parse failed: "_s + *scanned.parseError);
        if (scanned.invalidReason) {
            result.invalid.append({item.name, *scanned.invalidReason});
            continue;
        }
        // The date is copied out here, before `scanned.parsed` is moved into the article below.
        QDateTime date = scanned.parsed.date ? *scanned.parsed.date
                         : item.modifiedMs   ? QDateTime::fromMSecsSinceEpoch(*item.modifiedMs)
                                             : clock.now();
        // Counts the bytes actually read, since the listed size may be 0 for unknown.
        result.estimatedBytes += bytes.size() + scanned.imageBytes;
        result.articles.append(
            PlannedArticle{item, std::move(scanned.parsed), std::move(date), std::move(scanned.images)});
    }
    co_return result;
}
