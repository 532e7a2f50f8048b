/*
 * Formats, measures and clears the temporary cache. The free functions do the blocking file work
 * and report failure by throwing; TemporaryCache runs them in the background, awaits them bound to
 * itself, and turns the results into its size, a signal and toasts. A confirmed clearing ends with
 * a new measurement, so the size shown comes from the disk and is not assumed to be zero.
 */
#include "app/features/settings/temporary_cache.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"
#include "app/ui/app_toast.h"
#include "app/ui/confirm_dialog.h"

#include <QFile>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

const QString kCacheTag = u"Settings"_s;
constexpr qint64 kCacheMebibyte = 1024 * 1024;
// The app's folder could not be made private to the user: nothing in it is ours to touch.
const QString kCacheFolderUnavailable = u"临时文件夹不可用"_s;

std::filesystem::path cacheNativePath(const QString& folder)
{
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

// The status is that of the path itself, so a folder that is really a link counts as missing and
// its target is neither measured nor cleared. A status that cannot be read counts as missing too.
bool cacheFolderMissing(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder, error);
    return error || !std::filesystem::is_directory(status);
}

} // namespace

QString formatCacheBytes(qint64 bytes)
{
    if (bytes < 1)
        return u"0 KB"_s;
    // The unit is chosen before rounding: 1536 bytes read "1.5 KB", and 1048575, one byte short of
    // a mebibyte, read "1024.0 KB".
    if (bytes >= kCacheMebibyte)
        return QString::number(double(bytes) / kCacheMebibyte, 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / 1024, 'f', 1) + u" KB"_s;
}

qint64 measureFolderBytes(const QString& folder)
{
    if (folder.isEmpty())
        throw UserFacingError(kCacheFolderUnavailable);
    const std::filesystem::path root = cacheNativePath(folder);
    if (cacheFolderMissing(root))
        return 0;
    qint64 total = 0;
    // Opening, advancing and reading a size can each throw; one failure gives up the whole
    // measurement instead of returning a partial total.
    try {
        // The iterator does not enter linked folders; linked files are passed over below.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // The link test is needed because is_regular_file follows links and would accept a
            // link to a file.
            if (entry.is_regular_file() && !entry.is_symlink())
                total += qint64(entry.file_size());
        }
    } catch (const std::filesystem::filesystem_error& failure) {
        throw UserFacingError(u"无法读取临时文件夹"_s, QString::fromLocal8Bit(failure.what()));
    }
    return total;
}

void clearFolderEntries(const QString& folder)
{
    if (folder.isEmpty())
        throw UserFacingError(kCacheFolderUnavailable);
    const std::filesystem::path root = cacheNativePath(folder);
    if (cacheFolderMissing(root))
        return;
    std::error_code listing;
    std::filesystem::directory_iterator entries(root, listing);
    if (listing)
        throw UserFacingError(u"无法读取临时文件夹"_s, QString::fromStdString(listing.message()));
    for (const auto& entry : entries) {
        // remove_all takes a link itself, never what it points at.
        std::error_code removing;
        // The error is dropped on purpose, so one stubborn entry does not keep the rest from being
        // deleted.
        std::filesystem::remove_all(entry.path(), removing);
    }
}

TemporaryCache::TemporaryCache(std::function<QString()> folder, AppToast& toast, QObject* parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , toast_(toast)
{}

QString TemporaryCache::sizeText() const
{
    // The flag starts true and measure only ever clears it, so later measurements leave the last
    // size on show until the new one arrives.
    return measuring_ ? u"计算中…"_s : formatCacheBytes(bytes_);
}

QCoro::Task<> TemporaryCache::measure()
{
    // Asked for here, before the background work starts; the worker gets only its own copy of the
    // path and never touches this object.
    const QString folder = folder_();
    try {
        QCoro::Task<qint64> measuring = runInBackground([folder] { return measureFolderBytes(folder); });
        const qint64 bytes = co_await boundTo(this, std::move(measuring));
        bytes_ = bytes;
    } catch (const OwnerGone&) {
        // Leaves at once, since the lines after the handlers write members of an object that has
        // gone.
        throw;
    } catch (const std::exception&) {
        logCaught(kCacheTag, u"cache size not measured: "_s, {.level = LogLevel::Warn});
    }
    measuring_ = false;
    Q_EMIT changed();
}

QCoro::Task<> TemporaryCache::clear(QWidget* context)
{
    // Turns null if the widget is destroyed during one of the waits below.
    QPointer<QWidget> shown = context;
    const QString title = u"清理临时缓存"_s;
    const QString message = u"将清理网页解析临时缓存及临时图片（共 "_s + formatCacheBytes(bytes_) +
                            u"），文章正文与离线配图不会受影响。"_s;
    ConfirmChoice choice{.cancelText = u"取消"_s, .confirmText = u"立即清理"_s, .tonal = true};
    QCoro::Task<bool> asking = confirmAction(context, title, message, choice);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed || !shown)
        co_return;
    // Resolved after the user has agreed, so the path is the one valid at the time of deletion.
    const QString folder = folder_();
    try {
        QCoro::Task<> clearing = runInBackground([folder] { clearFolderEntries(folder); });
        co_await boundTo(this, std::move(clearing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const UserFacingError& failure) {
        // This failure carries a text meant for the user; the general handler below shows a fixed
        // one.
        logCaught(kCacheTag, u"cache not cleared: "_s, {.level = LogLevel::Warn});
        toast(shown, u"清理缓存失败: "_s + failure.message());
        co_return;
    } catch (const std::exception&) {
        logCaught(kCacheTag, u"cache not cleared: "_s, {.level = LogLevel::Warn});
        toast(shown, u"清理缓存失败: 请稍后重试"_s);
        co_return;
    }
    // Measured before the toast, so the new size is already announced when the success message
    // appears.
    QCoro::Task<> measuring = measure();
    co_await std::move(measuring);
    if (shown)
        toast(shown, u"临时缓存已清理干净"_s);
}

void TemporaryCache::toast(QWidget* context, const QString& text)
{
    toast_.show(context, text, {.duration = std::chrono::seconds(2), .icon = {}});
}
