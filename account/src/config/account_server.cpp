/*
 * Turns the build's macro for the account server's address into a QString; compilation stops when
 * the macro is not defined.
 */
#include "account/src/config/account_server.h"

#ifndef LUMORA_ACCOUNT_SERVER_URL
#error "LUMORA_ACCOUNT_SERVER_URL is set by the build"
#endif

QString accountServerUrl()
{
    return QStringLiteral(LUMORA_ACCOUNT_SERVER_URL);
}
