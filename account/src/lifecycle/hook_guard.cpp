/*
 * Rethrows the exception being handled to sort it by type; called outside a catch block, the bare
 * throw would end the process.
 */
#include "account/src/lifecycle/hook_guard.h"

using namespace Qt::StringLiterals;

LogError currentLogError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return LogError::from(e);
    } catch (...) {
        return LogError{u"unknown"_s, u"unknown exception"_s};
    }
}

void logHandledFailure(const QString& tag, const QString& message)
{
    UnifiedLog::error(tag, message, currentLogError());
}
