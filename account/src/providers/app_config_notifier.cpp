/*
 * Runs each start of the configuration load as a coroutine that reads the cache first, then asks
 * the server, publishing each result as the notifier's state. A generation number ties a load to
 * the start that made it: the constructor and each session change go through the restart, which
 * raises the number and copies the session. A refresh keeps the current number, so it may publish
 * beside a load that is still running.
 */
#include "account/src/providers/app_config_notifier.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/session_notifier.h"
#include "account/src/services/config_service.h"
#include "account/src/services/log_masking.h"
#include "account/src/services/session_storage.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppConfigProvider"_s;

} // namespace

AppConfigNotifier::AppConfigNotifier(ConfigService& service, SessionNotifier& sessions,
                                     SessionStorage& storage)
    : StateNotifier<AppConfigState>(AppConfigState::loading())
    , service_(service)
    , sessions_(sessions)
    , storage_(storage)
{
    // The loading state goes out before the restart, so watchers drop the previous session's
    // configuration first.
    connect(&sessions_, &Notifier::changed, this, [this] {
        setState(AppConfigState::loading());
        restart();
    });
    restart();
}

void AppConfigNotifier::restart()
{
    // Raised before the load begins: the first start runs as 1, and after a session change makes
    // it 2, the load carrying 1 fails inUse() and stays silent.
    ++generation_;
    session_ = sessions_.session();
    startDetached(load(generation_), kTag);
}

QCoro::Task<> AppConfigNotifier::refresh()
{
    const auto* shown = state().value();
    // A data state can hold an empty optional, which counts as nothing shown.
    if (shown == nullptr || !*shown)
        setState(AppConfigState::loading());
    co_await load(generation_);
}

QCoro::Task<> AppConfigNotifier::load(quint64 generation)
{
    const std::optional<AccountSession> session = session_;
    // Worked out here, not inside the awaited call: GCC 12 destroys a conditional's temporary
    // twice when it sits in a co_await expression.
    std::optional<QString> email;
    if (session)
        email = session->email;
    const bool hasDeviceId = session && !session->deviceId.isEmpty();
    UnifiedLog::info(kTag, u"load start email="_s + maskEmail(email) + u", deviceId="_s +
                               (hasDeviceId ? u"present"_s : u"null"_s));
    bool cachedShown = false;
    try {
        QCoro::Task<std::optional<AppServerConfig>> readingCache = service_.getCachedConfig();
        const std::optional<AppServerConfig> cached = co_await boundTo(this, std::move(readingCache));
        if (cached && !inUse(generation))
            co_return;
        if (cached) {
            setState(AppConfigState::data(cached));
            cachedShown = true;
        }
        QCoro::Task<QString> readingDevice = storage_.getDeviceId();
        const QString deviceId = co_await boundTo(this, std::move(readingDevice));
        QCoro::Task<AppServerConfig> fetching = service_.getConfig(deviceId, email, true);
        const AppServerConfig fresh = co_await boundTo(this, std::move(fetching));
        if (inUse(generation))
            setState(AppConfigState::data(fresh));
    } catch (const std::exception&) {
        logCaught(kTag, u"load error "_s, {.level = LogLevel::Info});
        // With a cached configuration already published by this load, a failed fetch leaves it
        // standing instead of replacing it with an error.
        if (!cachedShown && inUse(generation))
            setState(AppConfigState::error(std::current_exception()));
    }
}
