#include "app/features/library/save_bus.h"

SaveBus::SaveBus(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<SaveEvent>();
}

void SaveBus::push(SaveEvent event)
{
    Q_EMIT pushed(event);
}

QMetaObject::Connection SaveBus::listen(QObject* context, std::function<void(const SaveEvent&)> listener)
{
    // A queued connection takes its receivers at the emission and delivers on their event loop.
    return connect(this, &SaveBus::pushed, context, std::move(listener), Qt::QueuedConnection);
}
