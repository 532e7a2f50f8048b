/*
 * Looks through the network interfaces and stops at the first usable one.
 */
#include "account/src/network/network_presence.h"

#include <QNetworkInterface>

bool networkAppearsUp()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        // Any address counts, even a link-local one, so true does not prove that a server can be
        // reached.
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}
