#include "app/features/desktop/desktop_sync_gateway.h"

#include "app/features/sync/content_lifecycle.h"

#include <stdexcept>

ContentLifecycleSyncGateway::ContentLifecycleSyncGateway(ContentLifecycle& lifecycle, QObject* parent)
    : DesktopSyncGateway(parent)
    , lifecycle_(lifecycle)
{}

QCoro::Task<std::optional<DesktopSyncGateway::Outcome>> ContentLifecycleSyncGateway::syncNow(QString trigger)
{
    if (!lifecycle_.hasArticleSyncEngine())
        co_return std::nullopt;
    // An engine without a way to run it on demand: fail loudly rather than report a run that
    // never happened.
    throw std::logic_error("sync on demand is not available (trigger " + trigger.toStdString() + ")");
}
