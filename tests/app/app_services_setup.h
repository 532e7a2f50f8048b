#pragma once

#include "app/app_services.h"

class Clock;
class TempHome;

// The app's own services as the root builds them, over a test's home (the current one): the
// preferences file and the library in that home, secrets in memory, the servers at a loopback
// address where nothing listens, and the test's clock. The home and the clock outlive the services.
AppServicesSetup appServicesSetupFor(const TempHome& home, Clock& clock);
