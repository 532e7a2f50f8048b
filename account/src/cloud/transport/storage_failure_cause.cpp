#include "account/src/cloud/transport/storage_failure_cause.h"

#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/cloud/transport/storage_unavailable.h"
#include "account/src/network/http_failure.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> causeOfStatus(int status)
{
    switch (status) {
    case 401:
        return u"云端拒绝了密码（HTTP 401），请检查账号和密码"_s;
    case 403:
        return u"云端拒绝访问（HTTP 403），请检查账号权限"_s;
    case 404:
        return u"云端缺少该文件（HTTP 404）"_s;
    case 429:
        return u"云端请求过于频繁（HTTP 429），请稍后再同步"_s;
    case 503:
        return u"云端服务繁忙（HTTP 503），请稍后再同步"_s;
    case 507:
        return u"云端存储空间已满（HTTP 507），请清理空间后再同步"_s;
    default:
        // A reply the transport could not read (a listing cut short).
        if (status > 0 && status < 300)
            return u"云端的回复不完整或无法识别（HTTP %1）"_s.arg(status);
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> storageFailureCause(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const StorageUnavailableError& unavailable) {
        return unavailable.message();
    } catch (const StoredBytesMismatch&) {
        // What the storage was sent is not what it holds: most often a network answering in its place.
        return u"云端没有存下上传的文件（读回的内容不同），可能需要先在浏览器里登录当前网络"_s;
    } catch (const HttpFailure& http) {
        if (http.response())
            return causeOfStatus(http.response()->status);
    } catch (...) {
    }
    return std::nullopt;
}
