#pragma once

#include "account/src/log/unified_log.h"

// The account library's short names for the log.
class TovaniLog {
public:
    // Starts the log without touching its version text or app name.
    static QCoro::Task<> init() { return UnifiedLog::init(); }
    static void e(const QString& tag, const QString& message, std::optional<LogError> error = std::nullopt,
                  const QString& stack = {})
    {
        UnifiedLog::error(tag, message, std::move(error), stack);
    }
};
