#pragma once

#include "account/src/lifecycle/cloud_config_remote.h"
#include "account/src/network/json_kit.h"
#include "account/src/services/cloud_config_service.h"

#include <optional>

class CloudConfigSync;

// The server half of CloudConfigSync: pulls the user's root map after a sign-in (by user id, then
// by session) and hands its credential and app section back to the sync; merges a saved
// credential into the root map and pushes it. A root whose pull failed is never overwritten. Logs
// with the tag "CloudConfigSync".
class CloudConfigServerSync final : public CloudConfigRemote {
public:
    // `sync` owns this object; `appCode` names this app's "app." section. `crypto` outlives it.
    CloudConfigServerSync(CloudConfigSync& sync, QString appCode, HttpClient& accountClient,
                          const CloudCryptoService& crypto);

    QCoro::Task<> pullAfterLogin(AccountSession session, QString password) override;
    QCoro::Task<bool> pushCredential(CloudCredential credential, QString password,
                                     AccountSession session) override;
    void forgetUser() override { userSalt_.clear(); }

private:
    struct PulledRoot {
        std::optional<Json> root;
        bool failed = false;
    };

    QCoro::Task<PulledRoot> pullRoot(AccountSession session, QString password);
    QCoro::Task<bool> pushRoot(AccountSession session, QString password, Json root);
    QCoro::Task<QString> fetchUserSalt(QString password, QString userid);

    CloudConfigSync& sync_;
    QString appCode_;
    CloudConfigService service_;
    // Learnt from the last pull by user id that found a root; memory only, forgotten at logout.
    QString userSalt_;
};
