#pragma once

#include "app/app_services.h"

class Clock;
class TempHome;

// The app's own services as the root builds them, over a test's home (the current one): the
// preferences file and the library in that home, secrets in memory, the servers at a loopback
// address where nothing listens, and the test's clock. The home and the clock outlive the services.
AppServicesSetup appServicesSetupFor(const TempHome& home, Clock& clock);

// The account library's container as the launch fills it for `services` (the app's account
// configuration; the preferences, secure store, clock and client of `services`), with the privacy
// consent of this build already given unless `consented` is false. Outlives nothing of `services`.
class AccountContainerForTest {
public:
    explicit AccountContainerForTest(AppServices& services, bool consented = true);
    ~AccountContainerForTest();

    ProviderContainer& container() { return *container_; }

private:
    std::unique_ptr<ProviderContainer> container_;
};

// What the root is built with over `services`, the account library being `account`'s.
ContentAppServices contentAppFor(AppServices& services, AccountContainerForTest& account);
