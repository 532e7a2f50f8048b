#pragma once

#include "account/src/log/unified_log.h"

// A behaviour event with only an input.
class ActionLogger {
public:
    static void log(const QString& action, std::optional<nlohmann::ordered_json> input = std::nullopt)
    {
        UnifiedLog::behavior(action, {.input = std::move(input)});
    }
};
