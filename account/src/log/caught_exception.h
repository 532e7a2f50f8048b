#pragma once

#include "account/src/log/unified_log.h"

#include <QString>
#include <functional>
#include <optional>

enum class LogLevel { Debug, Info, Warn, Error };

// What a record's message shows of a caught exception.
enum class CaughtDetail {
    // Its text.
    Message,
    // "<type>: <text>".
    TypeAndMessage,
    // Its type alone: for failures whose text may carry a credential, a token or a key. An error
    // record then carries the type without the text as well.
    TypeOnly,
};

struct CaughtLogOptions {
    LogLevel level = LogLevel::Error;
    // Written after `context`. Absent: nothing in an error record, which carries the exception as
    // its error, and the exception's text in a record of a lower level.
    std::optional<CaughtDetail> detail = std::nullopt;
    // Applied to the exception's text before it is logged (e.g. to cut an address out of it).
    std::function<QString(const QString&)> redact = {};
    // Written after the exception.
    QString after = {};
};

// The one way to record a caught exception: call it inside the catch block. The record's message
// is `context`, then what `detail` shows of the exception, then `after`.
void logCaught(const QString& tag, const QString& context, const CaughtLogOptions& options = {});
// The same for a failure kept for later, logged outside its catch block (never null).
void logCaught(const std::exception_ptr& failure, const QString& tag, const QString& context,
               const CaughtLogOptions& options = {});
