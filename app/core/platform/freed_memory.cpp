/*
 * Joins requests to trim glibc's heap into one delayed run; without glibc or an application object
 * a request does nothing.
 */
#include "app/core/platform/freed_memory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

bool releasePending = false;

} // namespace

void releaseFreedMemorySoon(std::chrono::milliseconds delay)
{
#if defined(__GLIBC__)
    if (releasePending || !QCoreApplication::instance())
        return;
    releasePending = true;
    QTimer::singleShot(delay, QCoreApplication::instance(), [] {
        // Cleared first, so a later request starts a new timer.
        releasePending = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#else
    Q_UNUSED(delay);
#endif
}
