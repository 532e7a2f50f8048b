#pragma once

#include <QString>

// The account server's address, a value of the build (the CMake cache variable
// LUMORA_ACCOUNT_SERVER_URL); it ends with "/".
QString accountServerUrl();
