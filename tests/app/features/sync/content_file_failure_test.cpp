// The cause a run names for an article whose files did not move, from the failure it caught.
#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/network/http_failure.h"
#include "app/features/sync/content_file_failure.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

HttpResponse replyWith(int status, const QByteArray& bytes = {})
{
    HttpResponse reply;
    reply.status = status;
    reply.bytes = bytes;
    return reply;
}

} // namespace

TEST(ContentFailureCause, NamesTheCauseTheUserCanActOn)
{
    struct Case {
        const char* what;
        std::exception_ptr failure;
        QString expected;
    };
    const QByteArray signInPage = "<!DOCTYPE html><html><body>请先登录</body></html>";
    const Case cases[] = {
        // A sign-in page read back in place of the upload: the portal, not its 200.
        {"read-back found a page",
         std::make_exception_ptr(StoredBytesMismatch(u"read back other bytes"_s, replyWith(200, signInPage))),
         u"云端没有存下上传的文件（读回的内容不同），可能需要先在浏览器里登录当前网络"_s},
        {"busy",
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::BadResponse, u"busy"_s, replyWith(503))),
         u"云端服务繁忙（HTTP 503），请稍后再同步"_s},
        {"no connection",
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::ConnectionError, u"refused"_s)),
         u"网络连接失败"_s},
    };
    for (const Case& each : cases)
        EXPECT_EQ(contentFailureCause(each.failure), each.expected) << each.what;
}
