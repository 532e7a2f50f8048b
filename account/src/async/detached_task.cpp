#include "account/src/async/detached_task.h"

#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> guard(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        UnifiedLog::error(tag, u"uncaught async error"_s, LogError::from(e));
    } catch (...) {
        UnifiedLog::error(tag, u"uncaught async error"_s, LogError{u"unknown"_s, u"unknown exception"_s});
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString tag)
{
    // The guard starts at once; dropping its handle leaves the coroutine to free itself when done.
    guard(std::move(task), std::move(tag));
}
