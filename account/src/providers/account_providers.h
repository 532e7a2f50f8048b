#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/providers/app_config_notifier.h"
#include "account/src/providers/notifier.h"
#include "account/src/providers/provider_container.h"
#include "account/src/providers/session_notifier.h"
#include "account/src/services/account_service.h"
#include "account/src/services/avatar_store.h"
#include "account/src/services/config_service.h"
#include "account/src/services/device_policy.h"
#include "account/src/services/session_storage.h"

class Clock;
class CloudCryptoService;
class HttpClient;
class Preferences;
class SecureStore;
class ShareService;

// The platform parts the account providers are made from. The app's root puts its own
// preferences, secure store and account client in at the launch (tests their own); reading one
// that nobody put in fails. The clock defaults to the wall clock.
extern const Provider<Preferences> preferencesProvider;
extern const Provider<SecureStore> secureStoreProvider;
extern const Provider<Clock> clockProvider;
// The account server's client of HttpHost.
extern const Provider<HttpClient> accountClientProvider;
extern const Provider<DeviceReportPolicy> deviceReportPolicyProvider;
// The app's one way of sharing text and files (the about and feedback screens use it).
extern const Provider<ShareService> shareServiceProvider;

// The app's configuration; reading it before the bootstrap has put it in fails.
extern const Provider<TovaniAccountConfig> accountConfigProvider;
extern const Provider<SessionStorage> sessionStorageProvider;
extern const Provider<AccountService> accountServiceProvider;
extern const Provider<ConfigService> configServiceProvider;
extern const Provider<SessionNotifier> sessionProvider;
// True while the session state holds a session.
extern const Provider<ValueNotifier<bool>> isLoggedInProvider;
extern const Provider<AppConfigNotifier> appConfigProvider;
// The avatar picture of the configured app id, in the application-support folder.
extern const Provider<AvatarStore> avatarStoreProvider;
// The one cipher of the user's cloud configuration blob.
extern const Provider<CloudCryptoService> cloudCryptoProvider;
