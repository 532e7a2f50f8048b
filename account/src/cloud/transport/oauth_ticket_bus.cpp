/*
 * Holds the one ticket notifier in a function-local static, built on first use.
 */
#include "account/src/cloud/transport/oauth_ticket_bus.h"

OAuthTicketNotifier& OAuthTicketBus::ticket()
{
    static OAuthTicketNotifier ticket;
    return ticket;
}
