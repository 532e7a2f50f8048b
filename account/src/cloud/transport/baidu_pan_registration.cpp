#include "account/src/cloud/transport/baidu_pan_backend.h"
#include "account/tovani_account.h"

namespace {

// The account library keeps the credential: a refreshed one is stored, applied and pushed; a
// refused one is removed.
QCoro::Task<> keepBaiduCredential(std::optional<CloudCredential> credential)
{
    if (credential) {
        QCoro::Task<bool> saving = TovaniAccount::saveCloudCredential(std::move(*credential));
        co_await std::move(saving);
    } else {
        QCoro::Task<> clearing = TovaniAccount::clearCloudCredential();
        co_await std::move(clearing);
    }
}

} // namespace

BaiduCredentialChanged baiduCredentialKeeper()
{
    return keepBaiduCredential;
}

void registerBaiduPanBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, const Clock& clock)
{
    registerBaiduPanBackend(makers, network, clock, baiduCredentialKeeper(), BaiduPanEndpoints::fromBuild());
}
