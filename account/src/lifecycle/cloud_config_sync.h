#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/lifecycle/cloud_config_remote.h"
#include "account/src/providers/notifier.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class Preferences;
class SecureStore;
class TovaniLifecycle;

using PendingCredentialNotifier = ValueNotifier<std::optional<CloudCredential>>;

// The keeper of the user's storage credential on this device: stored in the secure store under the
// app id, restored at start, saved and cleared on the user's word, and announced to the app's hooks.
// The server half (CloudConfigRemote) is plugged in separately. Nothing here throws to its caller:
// store and hook failures are logged with the tag "CloudConfigSync".
class CloudConfigSync {
public:
    // Does no input or output.
    CloudConfigSync(TovaniAccountConfig config, TovaniLifecycle& lifecycle, SecureStore& store,
                    Preferences& preferences);
    ~CloudConfigSync();

    void setRemote(std::unique_ptr<CloudConfigRemote> remote);

    // A credential that arrived after sign-in and waits for the user's decision.
    PendingCredentialNotifier& pendingCredential() { return pending_; }

    // The stored credential; absent when none, empty, not a JSON object or unreadable.
    [[nodiscard]] QCoro::Task<std::optional<CloudCredential>> currentCredential();
    // Announces the stored credential when it is complete; no server call.
    [[nodiscard]] QCoro::Task<> restoreCachedCredential();
    [[nodiscard]] QCoro::Task<> onLoginSuccess(AccountSession session, QString password);
    // Forgets the pending credential and removes the stored one; no hook.
    [[nodiscard]] QCoro::Task<> onLogout();
    // Applies `credential` on this device as the user's confirmed choice; then pushes it when a
    // signed-in session and its password allow. Whether it was pushed.
    [[nodiscard]] QCoro::Task<bool> saveCloudCredential(CloudCredential credential,
                                                        std::optional<QString> password,
                                                        std::optional<AccountSession> session);
    // Removes the stored credential and tells the app.
    [[nodiscard]] QCoro::Task<> clearLocalCredential();
    // The user took the pending credential: applied and remembered as confirmed; nothing is pushed.
    [[nodiscard]] QCoro::Task<> confirmPending();
    // The user declined it: nothing is stored, so the next sign-in offers it again.
    void rejectPending();

    // From the server half: a complete credential found after sign-in. Applied at once when the
    // user confirmed that storage on this device before, else offered (one at a time).
    [[nodiscard]] QCoro::Task<> handleCredentialArrived(CloudCredential credential);
    // From the server half: this app's section of the root map (or a legacy root).
    [[nodiscard]] QCoro::Task<> appSectionReceived(Json section);

    QString credentialKey() const;
    QString confirmedKey() const;

private:
    QCoro::Task<> applyCredential(CloudCredential credential, bool silent);
    void saveConfirmedFingerprint(const QString& fingerprint);
    std::optional<QString> loadConfirmedFingerprint();
    // A credential an older installation kept in the preferences: moved into the secure store
    // once that store keeps secrets across runs.
    QCoro::Task<std::optional<QString>> readLegacyCredential(QString key);

    TovaniAccountConfig config_;
    TovaniLifecycle& lifecycle_;
    SecureStore& store_;
    Preferences& preferences_;
    std::unique_ptr<CloudConfigRemote> remote_;
    PendingCredentialNotifier pending_;
    std::optional<QString> confirmedFingerprint_;
};
