/*
 * Builds what the app tests start from: a setup for the app's services, an account container
 * filled from those services, and the root's dependencies pointing at that container. The order is
 * fixed, as each step takes the result of the one before. The later objects only borrow the
 * earlier ones, so they have to go first.
 */
#include "tests/app/app_services_setup.h"

#include "account/src/config/lumora_account_config.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/secure_store.h"
#include "account/src/ui/privacy_consent_gate.h"
#include "tests/support/temp_home.h"

using namespace Qt::StringLiterals;

AppServicesSetup appServicesSetupFor(const TempHome& home, Clock& clock)
{
    AppServicesSetup setup;
    setup.preferencesFile = home.path() + u"/config/lumora.conf"_s;
    setup.secureStore = std::make_unique<InMemorySecureStore>();
    // In the data folder that the home's XDG folders give, as in the program.
    setup.databaseConnection = lazyAppConnection();
    setup.accountServerUrl = u"http://127.0.0.1:9"_s;
    setup.parse = ParseServiceOptions{u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s};
    setup.clock = &clock;
    return setup;
}

AccountContainerForTest::AccountContainerForTest(AppServices& services, bool consented)
    : container_(std::make_unique<ProviderContainer>())
{
    services.provideTo(*container_);
    const TovaniAccountConfig config = lumoraAccountConfig(u"1.0.0"_s, u"1"_s);
    container_->override(accountConfigProvider, std::make_shared<TovaniAccountConfig>(config));
    // The key is derived from the configuration, so it must be the same one that the container was
    // given above. The consent goes into the services' own preferences, where the container finds
    // it.
    if (consented)
        services.preferences().setBool(PrivacyConsentGate::storageKey(config), true);
}

AccountContainerForTest::~AccountContainerForTest() = default;

ContentAppServices contentAppFor(AppServices& services, AccountContainerForTest& account)
{
    ContentAppServices root = services.contentApp();
    // Only the address is stored, so the account container has to outlive whatever is built from
    // the result.
    root.account = &account.container();
    return root;
}
