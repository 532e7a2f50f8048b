#include "tests/app/app_services_setup.h"

#include "account/src/services/secure_store.h"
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
