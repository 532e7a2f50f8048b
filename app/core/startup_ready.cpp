#include "app/core/startup_ready.h"

#include <QCoro/QCoroSignal>

StartupReady::StartupReady(QObject* parent)
    : QObject(parent)
{}

QCoro::Task<> StartupReady::wait()
{
    if (ready_)
        co_return;
    co_await qCoro(this, &StartupReady::ready);
}

void StartupReady::markReady()
{
    if (ready_)
        return;
    ready_ = true;
    Q_EMIT ready();
}
