#include "app/features/sync/content_file_failure.h"

#include "account/src/cloud/transport/storage_failure_cause.h"
#include "account/src/network/http_failure.h"

using namespace Qt::StringLiterals;

QString contentFailureCause(std::exception_ptr failure)
{
    if (const std::optional<QString> cause = storageFailureCause(failure))
        return *cause;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& http) {
        if (http.response() && http.response()->status > 0)
            return u"云端出错（HTTP %1）"_s.arg(http.response()->status);
        return u"网络连接失败"_s;
    } catch (...) {
        return u"本地文件读写失败"_s;
    }
}

bool isMissingRemoteFile(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& http) {
        return http.response() && http.response()->status == 404;
    } catch (...) {
        return false;
    }
}

QString contentFailureMessage(int failed, const QStringList& causes)
{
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
