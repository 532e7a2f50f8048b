#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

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
