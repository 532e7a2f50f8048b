#include "account/src/async/detached_task.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> guard(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone& gone) {
        // Its owner went away while it waited: nothing is left to do, and nothing to tell. The
        // work's own failure is often the owner's end itself (a page dropped with its screen).
        QString line = u"stopped: its owner is gone"_s;
        if (gone.workFailure()) {
            const LogError failure = LogError::of(gone.workFailure());
            line += u" (the awaited work failed: "_s + failure.type + u": "_s + failure.message + u")"_s;
        }
        UnifiedLog::debug(tag, line);
    } catch (...) {
        logCaught(tag, u"uncaught async error"_s);
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString tag)
{
    // The guard starts at once; dropping its handle leaves the coroutine to free itself when done.
    guard(std::move(task), std::move(tag));
}
