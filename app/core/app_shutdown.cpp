#include "app/core/app_shutdown.h"

#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppShutdown"_s;

// Deletes every widget the app put into the window (its root view, pushed readers, sheets) while
// everything they use is still there. Through guards: one widget's end may take others with it.
void takeDownWindowContents(QMainWindow& window)
{
    QList<QPointer<QWidget>> children;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children.append(child);
    for (const QPointer<QWidget>& child : children)
        delete child.data();
}

} // namespace

bool AppShutdown::run(QMainWindow* window, AppDatabase& database, std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    if (window)
        takeDownWindowContents(*window);
    bool drained = database.drain(std::chrono::milliseconds(deadline.remainingTime()));
    // A start-up step that was still running may have put its view in while the writes drained.
    if (window && !window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        takeDownWindowContents(*window);
        drained = database.drain(std::chrono::milliseconds(deadline.remainingTime()));
    }
    if (!drained)
        UnifiedLog::error(kTag, u"quit before every database statement completed: %1 in flight"_s.arg(
                                    database.jobsInFlight()));
    database.close();
    // Web views and pages that readers let go of later go now, before the web profile they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return drained;
}
