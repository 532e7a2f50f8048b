/*
 * Compares the user id of each session change with the last one seen and starts a detached
 * coroutine when it goes from empty to filled or back. Each coroutine awaits two calls in a fixed
 * order, each in its own try block, so a failure in the first is logged and the second still runs.
 * Nothing happens before attach, which handles the current session itself and then follows the
 * notifier.
 */
#include "account/src/lifecycle/lifecycle_dispatcher.h"

#include "account/src/async/detached_task.h"
#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"LifecycleDispatcher"_s;

// The steps run detached and hold only what they call, never the dispatcher.
QCoro::Task<> loginStep(TovaniLifecycle& lifecycle, CloudConfigSync& cloudSync, AccountSession session,
                        QString password)
{
    try {
        co_await lifecycle.onLoginSuccess(session, password);
    } catch (...) {
        logCaught(kTag, u"onLoginSuccess hook error"_s);
    }
    try {
        co_await cloudSync.onLoginSuccess(session, password);
    } catch (...) {
        logCaught(kTag, u"cloud sync on login error"_s);
    }
}

QCoro::Task<> logoutStep(TovaniLifecycle& lifecycle, CloudConfigSync& cloudSync)
{
    try {
        co_await cloudSync.onLogout();
    } catch (...) {
        logCaught(kTag, u"cloud sync on logout error"_s);
    }
    try {
        co_await lifecycle.onLogout();
    } catch (...) {
        logCaught(kTag, u"onLogout hook error"_s);
    }
}

} // namespace

LifecycleDispatcher::LifecycleDispatcher(ProviderContainer& container, TovaniLifecycle& lifecycle,
                                         CloudConfigSync& cloudSync)
    : container_(container)
    , lifecycle_(lifecycle)
    , cloudSync_(cloudSync)
{}

void LifecycleDispatcher::attach()
{
    SessionNotifier& sessions = container_.read(sessionProvider);
    // Handling the current value first sets lastUserId_, so the first signal is compared with the
    // state at attach time.
    onSessionChanged();
    connect(&sessions, &Notifier::changed, this, &LifecycleDispatcher::onSessionChanged);
    UnifiedLog::info(kTag, u"dispatcher attached"_s);
}

void LifecycleDispatcher::onSessionChanged()
{
    const SessionNotifier& sessions = container_.read(sessionProvider);
    const std::optional<AccountSession> session = sessions.session();
    const QString userId = session ? session->userid : QString();
    // An absent id (nothing seen yet) and an empty one (signed out) both count as having no user.
    const bool hadUser = lastUserId_ && !lastUserId_->isEmpty();

    if (!userId.isEmpty() && !hadUser) {
        const std::optional<QString> password = sessions.lastPassword();
        if (!password) {
            UnifiedLog::info(kTag, u"session restored (no password): cloud sync skipped"_s);
        } else {
            UnifiedLog::info(kTag, u"login success: userid=present, cloud sync starting"_s);
            // The session and password are copied into the coroutine, which may outlast this call;
            // the lifecycle and the cloud sync are references and must outlive it.
            startDetached(loginStep(lifecycle_, cloudSync_, *session, *password), kTag);
        }
    } else if (userId.isEmpty() && hadUser) {
        UnifiedLog::info(kTag, u"logout detected"_s);
        startDetached(logoutStep(lifecycle_, cloudSync_), kTag);
    }
    // Stored even when no password was found, so a later change for the same user does not count
    // as a new sign-in.
    lastUserId_ = userId;
}
