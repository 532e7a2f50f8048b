/*
 * Turns an exception into a LogError, builds one message from it and sends that to the UnifiedLog
 * call for the chosen level. Only the error level passes the LogError along; the others carry the
 * message alone.
 */
#include "account/src/log/caught_exception.h"

using namespace Qt::StringLiterals;

namespace {

QString shownPart(const LogError& error, std::optional<CaughtDetail> detail)
{
    if (!detail)
        return {};
    switch (*detail) {
    case CaughtDetail::TypeAndMessage:
        return error.type + u": "_s + error.message;
    case CaughtDetail::TypeOnly:
        return error.type;
    case CaughtDetail::Message:
        break;
    }
    return error.message;
}

} // namespace

void logCaught(const QString& tag, const QString& context, const CaughtLogOptions& options)
{
    logCaught(std::current_exception(), tag, context, options);
}

void logCaught(const std::exception_ptr& failure, const QString& tag, const QString& context,
               const CaughtLogOptions& options)
{
    LogError error = LogError::of(failure);
    // Clearing or redacting comes before the message is built, so the raw text reaches neither the
    // message nor the error. TypeOnly leaves no text, so redact is not called.
    if (options.detail == CaughtDetail::TypeOnly)
        error.message.clear();
    else if (options.redact)
        error.message = options.redact(error.message);
    const bool isError = options.level == LogLevel::Error;
    // With `detail` unset, context "sync: " and text "timeout", a warning reads "sync: timeout",
    // while an error reads "sync: " and carries the text in its LogError.
    const std::optional<CaughtDetail> detail =
        options.detail || isError ? options.detail : std::optional(CaughtDetail::Message);
    const QString message = context + shownPart(error, detail) + options.after;
    switch (options.level) {
    case LogLevel::Error:
        UnifiedLog::error(tag, message, std::move(error));
        return;
    case LogLevel::Warn:
        UnifiedLog::warn(tag, message);
        return;
    case LogLevel::Info:
        UnifiedLog::info(tag, message);
        return;
    case LogLevel::Debug:
        UnifiedLog::debug(tag, message);
        return;
    }
}
