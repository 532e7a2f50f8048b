#pragma once

#include "account/src/models/account_session.h"
#include "account/src/network/json_kit.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QString>

// The hooks the account library calls on the app. Each one does nothing by default, so an app
// overrides only what it needs. The library guards and logs every call: a hook that fails never
// fails its caller.
class TovaniLifecycle {
public:
    virtual ~TovaniLifecycle() = default;

    // Before the root view is shown; the root waits for it.
    [[nodiscard]] virtual QCoro::Task<> onAppStart();
    // After the first frame; the restore of the storage credential waits for it.
    [[nodiscard]] virtual QCoro::Task<> onHomeReady();
    // A user signed in with a password; the cloud configuration is pulled after it.
    [[nodiscard]] virtual QCoro::Task<> onLoginSuccess(AccountSession session, QString password);
    // The user signed out; called after the local cloud cache has been cleared.
    [[nodiscard]] virtual QCoro::Task<> onLogout();
    // A complete storage credential is in use. Returns at once; nobody waits for what it starts.
    virtual void onCloudCredentialApplied(CloudCredential credential);
    // The stored credential has been removed.
    [[nodiscard]] virtual QCoro::Task<> onCloudCredentialCleared();
    // The app's own section of the user's cloud configuration (the whole configuration when it
    // has no sections).
    [[nodiscard]] virtual QCoro::Task<> onAppSection(Json section);
};
