#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Lets `task` run on without a waiter. An exception that escapes it is logged as an error with
// `tag` (the service that started it) and the message "uncaught async error", never dropped;
// OwnerGone (owner_bound.h) ends it quietly with a debug line, which names the awaited work's own
// failure when it carries one.
void startDetached(QCoro::Task<> task, QString tag);
