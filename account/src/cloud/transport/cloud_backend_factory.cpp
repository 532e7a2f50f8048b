/*
 * Turns a credential's type into a transport. The type text gives a kind, the kind indexes the
 * table of registered makers, and the maker found there builds the backend. Where no maker is
 * registered, or it returns null, the caller still gets an object, whose calls report that the
 * storage cannot be reached from this build. Callers therefore need no null check.
 */
#include "account/src/cloud/transport/cloud_backend_factory.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"

using namespace Qt::StringLiterals;

namespace {

size_t indexOfKind(CloudTransportKind kind)
{
    // The enum's values double as positions in makers_, so a fourth kind also needs a larger
    // array.
    return static_cast<size_t>(kind);
}

QString storageNameOf(CloudTransportKind kind)
{
    switch (kind) {
    case CloudTransportKind::WebDav:
        return u"WebDAV"_s;
    case CloudTransportKind::BaiduPan:
        return u"百度网盘"_s;
    case CloudTransportKind::S3:
        break;
    }
    return u"S3 对象存储"_s;
}

// The transport of a kind this build cannot talk to yet: every call fails with the same message.
class UnavailableCloudBackend final : public CloudBackend {
public:
    explicit UnavailableCloudBackend(CloudTransportKind kind)
        : message_(u"当前版本还不能连接这种云存储（%1），请更新后再试"_s.arg(storageNameOf(kind)))
    {}

    QCoro::Task<> init(CloudCredential, QString) override
    {
        throw UserFacingError(message_);
        // Unreachable, but without it this would be a plain function throwing at the call instead
        // of through the returned task.
        co_return;
    }
    QCoro::Task<bool> testConnection() override
    {
        UnifiedLog::warn(u"CloudBackend"_s, u"连接测试失败: "_s + message_);
        // Logs and answers false where the other calls throw, because the contract forbids this
        // one to throw.
        co_return false;
    }
    QCoro::Task<QList<CloudFile>> listFiles(QString) override
    {
        throw UserFacingError(message_);
        co_return {};
    }
    QCoro::Task<QByteArray> downloadBytes(QString) override
    {
        throw UserFacingError(message_);
        co_return {};
    }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray, QString) override
    {
        throw UserFacingError(message_);
        co_return std::nullopt;
    }

private:
    QString message_;
};

} // namespace

CloudTransportKind cloudTransportKindOf(const QString& credentialType)
{
    if (credentialType == u"webdav"_s)
        return CloudTransportKind::WebDav;
    if (credentialType == u"baidu"_s)
        return CloudTransportKind::BaiduPan;
    // Unknown and empty types land here too, so a misspelt type is treated as S3.
    return CloudTransportKind::S3;
}

void CloudBackendMakers::setMaker(CloudTransportKind kind, CloudBackendMaker maker)
{
    makers_[indexOfKind(kind)] = std::move(maker);
}

bool CloudBackendMakers::hasMaker(CloudTransportKind kind) const
{
    return static_cast<bool>(makers_[indexOfKind(kind)]);
}

const CloudBackendMaker& CloudBackendMakers::makerOf(CloudTransportKind kind) const
{
    return makers_[indexOfKind(kind)];
}

std::unique_ptr<CloudBackend> createCloudBackend(const CloudBackendMakers& makers,
                                                 const CloudCredential& credential)
{
    const CloudTransportKind kind = cloudTransportKindOf(credential.type());
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (const CloudBackendMaker& maker = makers.makerOf(kind)) {
        if (std::unique_ptr<CloudBackend> backend = maker())
            return backend;
    }
    return std::make_unique<UnavailableCloudBackend>(kind);
}
