/*
 * Turns a caught failure into the Chinese sentence a user reads, and sorts failures and missing
 * pictures into the cases the sync acts on. The functions rethrow the exception pointer to find
 * its type, so it must not be null. Causes are tried from the most specific to the most general,
 * and the resulting texts are then joined into one message for the whole run.
 */
#include "app/features/sync/content_file_failure.h"

#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/cloud/transport/storage_failure_cause.h"
#include "account/src/network/http_failure.h"

using namespace Qt::StringLiterals;

namespace {

const QString kStoredBytesMismatchCause =
    u"云端没有存下上传的文件（读回的内容不同），可能需要先在浏览器里登录当前网络"_s;

} // namespace

QString contentFailureCause(std::exception_ptr failure)
{
    // A read-back that found other bytes carries the read-back's status (a 200 of a sign-in page),
    // which is no cause of its own.
    try {
        std::rethrow_exception(failure);
    } catch (const StoredBytesMismatch&) {
        return kStoredBytesMismatchCause;
    } catch (...) {
    }
    // Asked before the plain HTTP status, so a cause the storage code can name wins over a bare
    // "HTTP 507".
    if (const std::optional<QString> cause = storageFailureCause(failure))
        return *cause;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& http) {
        // A failure without a response, or with status 0, never got an HTTP answer and is put down
        // to the connection.
        if (http.response() && http.response()->status > 0)
            return u"云端出错（HTTP %1）"_s.arg(http.response()->status);
        return u"网络连接失败"_s;
    } catch (...) {
        // Whatever is neither a storage nor an HTTP failure ends up here, so pass in only failures
        // from copying files.
        return u"本地文件读写失败"_s;
    }
}

bool isMissingRemoteFile(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StoredBytesMismatch&) {
        return false;
    } catch (const HttpFailure& http) {
        return http.response() && http.response()->status == 404;
    } catch (...) {
        return false;
    }
}

QString contentFailureMessage(int failed, const QStringList& causes)
{
    // Keeps the order of first appearance: causes A, B, A with two failed articles read "2
    // 篇正文同步失败：A；B。" and then the closing sentence.
    QStringList distinct;
    for (const QString& cause : causes) {
        if (!distinct.contains(cause))
            distinct.append(cause);
    }
    QString message = QString::number(failed) + u" 篇正文同步失败"_s;
    if (!distinct.isEmpty())
        message += u"：" + distinct.join(u"；");
    return message + u"。缺少的文件会在下次同步时重试"_s;
}

namespace {

// "a.png、b.png", or the first three and how many in all.
QString pictureList(const QStringList& names)
{
    if (names.size() <= 3)
        return names.join(u"、"_s);
    // The number is the total, not the rest: five names give "a、b、c 等 5 张".
    return names.mid(0, 3).join(u"、"_s) + u" 等 %1 张"_s.arg(names.size());
}

} // namespace

// Gives one reason even when several lists are filled: web pages first, then other bytes, then
// missing. With all lists empty it still answers "image_missing", so check isEmpty() first.
QString PicturesNotStored::reason() const
{
    if (!webPages.isEmpty())
        return u"image_web_page"_s;
    return otherBytes.isEmpty() ? u"image_missing"_s : u"image_other_bytes"_s;
}

// Unlike reason(), names each kind that occurred; empty when there is none.
QString PicturesNotStored::cause() const
{
    QStringList parts;
    if (!webPages.isEmpty())
        parts.append(
            u"云端返回了网页而不是图片 %1，可能需要先在浏览器里登录当前网络"_s.arg(pictureList(webPages)));
    if (!otherBytes.isEmpty())
        parts.append(u"云端的图片 %1 与上传的不同，已请保存它的设备重新上传"_s.arg(pictureList(otherBytes)));
    if (!missing.isEmpty())
        parts.append(u"云端缺少图片 %1，已请保存它的设备重新上传"_s.arg(pictureList(missing)));
    return parts.join(u"；"_s);
}
