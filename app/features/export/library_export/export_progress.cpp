/*
 * Builds an export's status texts and carries its progress from a worker to the thread that shows
 * it. reportArticle places an article within the band from kDocument to kPackingEnd. The callback
 * from forWorker posts each report to a QObject made on the relay's thread, while report calls the
 * target directly. The shared block stays alive as long as a worker callback holds it.
 */
#include "app/features/export/library_export/export_progress.h"

#include <QObject>
#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace export_progress {

QString loadingText()
{
    return u"正在装配文章与划线数据…"_s;
}

QString documentText()
{
    return u"生成全量元数据 JSON…"_s;
}

QString compressingText()
{
    return u"正在压缩生成 ZIP 归档包…"_s;
}

QString writingText()
{
    return u"正在写出归档文件…"_s;
}

QString doneText()
{
    return u"打包完成！"_s;
}

void reportArticle(const ExportProgress& progress, qsizetype number, qsizetype count, const QString& title)
{
    if (!progress)
        return;
    // Article 3 of 4 gives 0.2 + 0.6 × 0.75 = 0.65; the lower bound of 1 keeps a count of 0 from
    // dividing by zero.
    const double fraction =
        kDocument + (kPackingEnd - kDocument) * double(number) / double(std::max<qsizetype>(count, 1));
    progress(fraction, u"打包第 "_s + QString::number(number) + u'/' + QString::number(count) + u" 篇：《"_s +
                           title + u"》"_s);
}

} // namespace export_progress

struct ProgressRelay::Shared {
    std::mutex mutex;
    // Lives on the relay's thread; null once the relay is gone.
    QObject* receiver = nullptr;
};

ProgressRelay::ProgressRelay(ExportProgress target)
    : shared_(std::make_shared<Shared>())
    , target_(std::move(target))
{
    shared_->receiver = new QObject();
}

ProgressRelay::~ProgressRelay()
{
    std::lock_guard lock(shared_->mutex);
    // Deleting the receiver drops the reports still queued for it.
    delete shared_->receiver;
    shared_->receiver = nullptr;
}

ExportProgress ProgressRelay::forWorker() const
{
    if (!target_)
        return {};
    return [shared = shared_, target = target_](double fraction, const QString& status) {
        // Held until the report is posted, so the destructor cannot delete the receiver between
        // the check and the call.
        std::lock_guard lock(shared->mutex);
        if (!shared->receiver)
            return;
        QMetaObject::invokeMethod(
            shared->receiver, [target, fraction, status] { target(fraction, status); }, Qt::QueuedConnection);
    };
}

void ProgressRelay::report(double fraction, const QString& status) const
{
    if (target_)
        target_(fraction, status);
}
