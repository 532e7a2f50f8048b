#pragma once

#include "account/src/log/unified_log.h"

#include <QString>

// The guard of every hook and cloud-sync call the library makes: inside a catch block, writes the
// exception being handled as an error record with `tag` and `message`. Callers wrap each call in
// its own try block, so a failure goes no further and the next step still runs.
void logHandledFailure(const QString& tag, const QString& message);

// The exception being handled (inside a catch block), as the log stores it.
LogError currentLogError();
