#pragma once

#include "account/src/models/app_server_config.h"
#include "account/src/providers/async_value.h"
#include "account/src/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <optional>

class ConfigService;
class SessionNotifier;
class SessionStorage;

using AppConfigState = AsyncValue<std::optional<AppServerConfig>>;

// Publishes the app configuration: the cached one at once, then a fresh one. Every change of the
// session state starts it over (as a new notifier would), for the session it then sees; loads of
// an earlier start no longer publish.
class AppConfigNotifier : public StateNotifier<AppConfigState> {
public:
    AppConfigNotifier(ConfigService& service, SessionNotifier& sessions, SessionStorage& storage);

    // Loads again; shows loading first only when no configuration is shown.
    [[nodiscard]] QCoro::Task<> refresh();

private:
    void restart();
    QCoro::Task<> load(quint64 generation);
    bool inUse(quint64 generation) const { return generation == generation_; }

    ConfigService& service_;
    SessionNotifier& sessions_;
    SessionStorage& storage_;
    // The session seen at the last start.
    std::optional<AccountSession> session_;
    quint64 generation_ = 0;
};
