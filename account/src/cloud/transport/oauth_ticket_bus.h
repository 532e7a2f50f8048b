#pragma once

#include "account/src/providers/notifier.h"

#include <QString>
#include <optional>

using OAuthTicketNotifier = ValueNotifier<std::optional<QString>>;

// The process's authorisation ticket, none at start. The cloud settings screen watches it while
// it is open; nothing in this app sets a ticket (a Baidu credential arrives complete with the
// cloud configuration), so the watcher has nothing to act on.
class OAuthTicketBus {
public:
    static OAuthTicketNotifier& ticket();
};
