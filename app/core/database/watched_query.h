#pragma once

#include "app/core/database/db_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class AppDatabase;

// Keeps one listener of a watched select: runs the select when listening starts and again after
// each write that reports a change of a table it reads. A run requested while one is in flight
// follows it once, so the last delivery always reflects the last change.
class WatchRunner : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<>(QPointer<WatchRunner> runner)>;

    // Stops by itself when `context` is destroyed.
    WatchRunner(AppDatabase& database, QSet<QString> tables, QObject* context, Fetch fetch);

    void refresh();
    // Called by the fetch when it is done (delivered or not).
    void fetchFinished();

private:
    QSet<QString> tables_;
    Fetch fetch_;
    bool running_ = false;
    bool pending_ = false;
};

// Ends the deliveries of a watched select when destroyed.
class WatchSubscription {
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::unique_ptr<WatchRunner> runner)
        : runner_(std::move(runner))
    {}
    void cancel() { runner_.reset(); }
    bool active() const { return runner_ != nullptr; }

private:
    std::unique_ptr<WatchRunner> runner_;
};

// A select that delivers its result again whenever a table it reads changes.
template <typename T>
class WatchedQuery {
public:
    using OnData = std::function<void(const T& result)>;
    using OnError = std::function<void(std::exception_ptr error)>;

    WatchedQuery(AppDatabase& database, QSet<QString> tables, std::function<T(DbSession&)> job)
        : database_(&database)
        , tables_(std::move(tables))
        , job_(std::move(job))
    {}

    const QSet<QString>& tables() const { return tables_; }

    // Delivers the current result, then a new one after every change of a table it reads, on this
    // thread, while the returned subscription and `context` both live. A failing select is
    // delivered to `onError`.
    [[nodiscard]] WatchSubscription listen(QObject* context, OnData onData, OnError onError = {}) const;

private:
    AppDatabase* database_;
    QSet<QString> tables_;
    std::function<T(DbSession&)> job_;
};
