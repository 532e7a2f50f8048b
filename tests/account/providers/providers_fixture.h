#pragma once

#include "account/src/providers/account_providers.h"
#include "tests/account/services/services_fixture.h"
#include "tests/support/wait_for.h"

// A provider container over the fixture's stores, clock and fake server, as the bootstrap builds
// it with the app's configuration.
class ProvidersFixture : public ServicesFixture {
protected:
    ProvidersFixture()
    {
        auto config = std::make_shared<TovaniAccountConfig>();
        config->appId = QStringLiteral("1011");
        config->requestVersion = 42;
        container_.override(accountConfigProvider, config);
        container_.override(preferencesProvider, ProviderContainer::unowned(preferences_));
        container_.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(secureStore_));
        container_.override(clockProvider, ProviderContainer::unowned<Clock>(clock_));
        container_.override(accountClientProvider, ProviderContainer::unowned(host_.accountClient()));
        container_.override(deviceReportPolicyProvider, std::make_shared<DeviceReportPolicy>(policy()));
    }

    SessionNotifier& sessions() { return container_.read(sessionProvider); }

    // Destroyed first; the network access manager goes later and takes any unanswered reply with
    // it, so no request resumes into a destroyed service.
    ProviderContainer container_;
};
