#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout, std::string_view what,
             std::source_location where)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then, so a condition that another thread makes true without posting
    // an event is still seen promptly.
    QTimer tick;
    tick.start(std::chrono::milliseconds(5));
    while (!condition()) {
        if (clock.elapsed() >= timeout.count()) {
            if (condition())
                return true;
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "waitFor: " << what << " did not hold within " << timeout.count() << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool waitForPostedEvents(std::source_location where)
{
    // Shared: should the wait fail, the marker may still arrive after this returns.
    auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return waitFor([delivered] { return *delivered; }, std::chrono::seconds(10),
                   "the events posted before it to be delivered", where);
}

bool waitForBackgroundWork(std::source_location where)
{
    // A pool thread counts as active from taking a task until it finds the queue empty.
    if (!waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; },
                 std::chrono::seconds(10), "Qt's global thread pool to run dry", where))
        return false;
    return waitForPostedEvents(where);
}

void runEventLoopFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
