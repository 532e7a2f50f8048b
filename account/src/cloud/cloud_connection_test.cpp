#include "account/src/cloud/cloud_connection_test.h"

#include "account/src/cloud/cloud_paths.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kConnectionTestTag = u"CloudConnectionTest"_s;

QCoro::Task<CloudTestResult> connectionTestAnswer(CloudTestResult result)
{
    co_return result;
}

// An error text for the log, cut where an address begins: a text that did not come through
// transportFailure may hold a whole URL with its query and user info.
QString withoutAddresses(const QString& text)
{
    static const QRegularExpression address(uR"([A-Za-z][A-Za-z0-9+.\-]*://)"_s);
    const QRegularExpressionMatch found = address.match(text);
    return found.hasMatch() ? text.left(found.capturedStart()) + u"…"_s : text;
}

// The text after "连接失败：": a transport's own Chinese message, else a fixed one (the
// technical text goes to the log). Called inside the catch block of `error`.
QString failureText(const std::exception& error, const CloudCredential& credential)
{
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        userFacing != nullptr && !userFacing->message().isEmpty())
        return userFacing->message();
    logCaught(kConnectionTestTag,
              u"连接测试失败 ("_s + credential.type() + u' ' + CloudProviderAdapter::hostOf(credential) +
                  u"): "_s,
              {.level = LogLevel::Warn, .detail = CaughtDetail::TypeAndMessage, .redact = withoutAddresses});
    return u"无法连接到这个存储，请检查服务地址"_s;
}

QCoro::Task<CloudTestResult> runConnectionTest(std::unique_ptr<CloudBackend> backend, QString adapterId,
                                               CloudCredential credential)
{
    CloudTestResult result;
    try {
        const QString workDir = cloudWorkDir(credential);
        co_await backend->init(credential, workDir);
        const bool reached = co_await backend->testConnection();
        if (reached)
            result = {true, u"连接成功"_s};
        else if (adapterId == u"webdav"_s)
            result = {false, u"连接失败：请检查服务地址、账号与应用密码"_s};
        else
            result = {false, u"连接失败：请检查各项配置"_s};
    } catch (const std::exception& error) {
        result = {false, u"连接失败："_s + failureText(error, credential)};
    }
    try {
        co_await backend->dispose();
    } catch (const std::exception&) {
        logCaught(kConnectionTestTag, u"释放连接失败: "_s, {.level = LogLevel::Warn});
    }
    co_return result;
}

} // namespace

QCoro::Task<CloudTestResult> testCloudConnection(const CloudBackendMakers& makers,
                                                 const CloudProviderAdapter& adapter,
                                                 CloudCredential credential)
{
    if (!credential.isComplete())
        return connectionTestAnswer({false, u"配置还不完整，请填齐再测试"_s});
    std::unique_ptr<CloudBackend> backend = createCloudBackend(makers, credential);
    return runConnectionTest(std::move(backend), adapter.id, std::move(credential));
}
