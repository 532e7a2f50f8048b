/*
 * Wires the account library together: each provider pairs a name with a builder, and builders
 * fetch what they need by reading other providers from the container. The builders for
 * preferences, secure store, account client, share service and configuration only throw, so the
 * app's root must supply these before anything that depends on them is read. Session storage feeds
 * the account service, which feeds the session notifier, on which the login flag and the app
 * configuration rest.
 */
#include "account/src/providers/account_providers.h"

#include "account/src/network/http_client.h"
#include "account/src/services/cloud_crypto_service.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/share_service.h"

#include <stdexcept>
#include <string>

namespace {

// A platform part that only the app's root (or a test) can put in.
template <typename T>
std::shared_ptr<T> notGiven(const char* name)
{
    // No value is ever returned; the return type only lets each builder hand back its own pointer
    // type.
    throw std::logic_error(std::string(name) +
                           " was not given: the app's root puts its own in at the launch");
}

} // namespace

const Provider<Preferences> preferencesProvider("preferencesProvider", [](ProviderContainer&) {
    return notGiven<Preferences>("preferencesProvider");
});

const Provider<SecureStore> secureStoreProvider("secureStoreProvider", [](ProviderContainer&) {
    return notGiven<SecureStore>("secureStoreProvider");
});

const Provider<Clock> clockProvider("clockProvider", [](ProviderContainer&) {
    // Unlike the platform parts above, the clock has a working default.
    return ProviderContainer::unowned(Clock::system());
});

const Provider<HttpClient> accountClientProvider("accountClientProvider", [](ProviderContainer&) {
    return notGiven<HttpClient>("accountClientProvider");
});

const Provider<DeviceReportPolicy>
    deviceReportPolicyProvider("deviceReportPolicyProvider", [](ProviderContainer&) {
        // Both the account service and the configuration service read this policy, so replacing it
        // affects the two together.
        return std::make_shared<DeviceReportPolicy>(defaultDeviceReportPolicy());
    });

const Provider<ShareService> shareServiceProvider("shareServiceProvider", [](ProviderContainer&) {
    return notGiven<ShareService>("shareServiceProvider");
});

// The builder spells out its return type because a body that only throws would be deduced as void.
// Its message says that the configuration is not initialized and that TovaniAccount.init() must be
// called first.
const Provider<TovaniAccountConfig> accountConfigProvider(
    "accountConfigProvider", [](ProviderContainer&) -> std::shared_ptr<TovaniAccountConfig> {
        throw std::logic_error("TovaniAccountConfig 未初始化，请先调用 TovaniAccount.init()");
    });

const Provider<SessionStorage> sessionStorageProvider("sessionStorageProvider", [](ProviderContainer& c) {
    return std::make_shared<SessionStorage>(c.read(preferencesProvider), c.read(secureStoreProvider),
                                            c.read(accountConfigProvider).appId, c.read(clockProvider));
});

const Provider<AccountService> accountServiceProvider("accountServiceProvider", [](ProviderContainer& c) {
    return std::make_shared<AccountService>(c.read(accountConfigProvider).appId,
                                            c.read(accountClientProvider), c.read(sessionStorageProvider),
                                            c.read(deviceReportPolicyProvider));
});

const Provider<ConfigService> configServiceProvider("configServiceProvider", [](ProviderContainer& c) {
    const TovaniAccountConfig& config = c.read(accountConfigProvider);
    return std::make_shared<ConfigService>(config.appId, config.requestVersion, c.read(accountClientProvider),
                                           c.read(preferencesProvider), c.read(clockProvider),
                                           c.read(deviceReportPolicyProvider));
});

const Provider<SessionNotifier> sessionProvider("sessionProvider", [](ProviderContainer& c) {
    return std::make_shared<SessionNotifier>(c.read(accountServiceProvider));
});

const Provider<ValueNotifier<bool>> isLoggedInProvider("isLoggedInProvider", [](ProviderContainer& c) {
    SessionNotifier& sessions = c.read(sessionProvider);
    // The flag starts from the current session, since the connection below reports only later
    // changes.
    auto loggedIn = std::make_shared<ValueNotifier<bool>>(sessions.session().has_value());
    // The flag is also the connection's context object, so Qt drops the connection when the flag
    // is destroyed and the raw pointer is not used afterwards. Capturing the shared pointer
    // instead would let the connection keep the flag alive.
    QObject::connect(&sessions, &Notifier::changed, loggedIn.get(),
                     [&sessions, target = loggedIn.get()] { target->set(sessions.session().has_value()); });
    return loggedIn;
});

const Provider<AppConfigNotifier> appConfigProvider("appConfigProvider", [](ProviderContainer& c) {
    // This has the widest needs: through the configuration service and the session chain it
    // requires preferences, secure store, account client and configuration to be supplied.
    return std::make_shared<AppConfigNotifier>(c.read(configServiceProvider), c.read(sessionProvider),
                                               c.read(sessionStorageProvider));
});

const Provider<AvatarStore> avatarStoreProvider("avatarStoreProvider", [](ProviderContainer& c) {
    // Of the parts the app's root supplies, only preferences and configuration are needed here, so
    // avatars can be used without an account client.
    return std::make_shared<AvatarStore>(c.read(preferencesProvider), c.read(accountConfigProvider).appId,
                                         AvatarStore::defaultFolder(), c.read(clockProvider));
});

const Provider<CloudCryptoService> cloudCryptoProvider("cloudCryptoProvider", [](ProviderContainer&) {
    return std::make_shared<CloudCryptoService>();
});
