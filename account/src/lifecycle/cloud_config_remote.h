#pragma once

#include "account/src/models/account_session.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QString>

// The server half of the credential sync: the user's encrypted cloud configuration on the account
// server. The cloud configuration service plugs it into CloudConfigSync; without it a sign-in pulls
// nothing and a saved credential stays on this device.
class CloudConfigRemote {
public:
    virtual ~CloudConfigRemote() = default;

    // After a sign-in with a password: pulls the configuration and applies or offers the
    // credential it holds, and hands the app's section to the hooks.
    [[nodiscard]] virtual QCoro::Task<> pullAfterLogin(AccountSession session, QString password) = 0;
    // Merges `credential` into the user's configuration and pushes it; whether it was pushed.
    [[nodiscard]] virtual QCoro::Task<bool> pushCredential(CloudCredential credential, QString password,
                                                           AccountSession session) = 0;
    // The user signed out: forgets what it holds for that user.
    virtual void forgetUser() = 0;
};
