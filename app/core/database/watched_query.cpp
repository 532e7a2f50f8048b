/*
 * Reruns a fetch whenever one of its tables changes, with one fetch in flight at a time. The
 * constructor only connects; the first fetch needs a refresh() call.
 */
#include "app/core/database/watched_query.h"

#include "app/core/database/app_database.h"

WatchRunner::WatchRunner(AppDatabase& database, QSet<QString> tables, QObject* context, Fetch fetch)
    : tables_(std::move(tables))
    , fetch_(std::move(fetch))
{
    const auto watching =
        connect(&database, &AppDatabase::tablesChanged, this, [this](const QSet<QString>& changed) {
            if (changed.intersects(tables_))
                refresh();
        });
    connect(context, &QObject::destroyed, this, [watching] { disconnect(watching); });
}

void WatchRunner::refresh()
{
    if (running_) {
        // A flag, not a counter: three changes during one fetch lead to one further run.
        pending_ = true;
        return;
    }
    running_ = true;
    fetch_(QPointer<WatchRunner>(this));
}

void WatchRunner::fetchFinished()
{
    running_ = false;
    if (pending_) {
        pending_ = false;
        refresh();
    }
}
