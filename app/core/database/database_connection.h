#pragma once

#include "app/core/database/sqlite_connection.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QObject;
class QThread;

// The connection to the one database file, opened by itself when the first statement arrives. It
// owns a background worker thread that holds the SQLite connection; statements run there one at a
// time, in the order they were handed over. Callers stay on their own thread and await.
class DatabaseConnection : public std::enable_shared_from_this<DatabaseConnection> {
public:
    using PathResolver = std::function<QCoro::Task<QString>()>;
    // Runs on the worker right after the file opened, before any statement (the schema steps).
    using OpenStep = std::function<void(SqliteConnection&)>;
    using Job = std::function<void(SqliteConnection&)>;

    static std::shared_ptr<DatabaseConnection> create(PathResolver resolver);
    // A connection to the file at `path`.
    static std::shared_ptr<DatabaseConnection> atPath(const QString& path);

    // Runs the statements already handed over, then closes the file and stops the worker.
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Set once, before the first statement.
    void setOpenStep(OpenStep step) { openStep_ = std::move(step); }

    // Opens the file if this is the first statement (every statement that arrives meanwhile waits
    // for that same opening), then runs `job` on the worker and resumes the caller on its own
    // thread. A failed opening is not retried: its error reaches this and every later statement.
    // `job` reports its own failures; it must not throw.
    [[nodiscard]] QCoro::Task<> execute(Job job);

    // The worker thread; null until the first statement.
    QThread* workerThread() const { return thread_; }
    // The file's path once the opening resolved it; empty before, or when resolving failed.
    QString path() const { return path_; }

    // Statements handed to execute() that have not completed yet: waiting for the opening,
    // queued on the worker or running there.
    int jobsInFlight() const { return inFlight_.load(); }

    // Runs the statements already handed to the worker, then closes the file and stops the worker.
    // Later statements fail with a Closed error. Called once the program quits; the destructor
    // does the same.
    void close();

private:
    explicit DatabaseConnection(PathResolver resolver);

    enum class State { Closed, Opening, Open, Failed };

    [[nodiscard]] QCoro::Task<> ensureOpen();
    [[nodiscard]] static QCoro::Task<> open(std::shared_ptr<DatabaseConnection> self);
    void startWorker();
    QFuture<void> post(Job job);

    struct WorkerSide;

    PathResolver resolver_;
    QString path_;
    OpenStep openStep_;
    State state_ = State::Closed;
    std::exception_ptr openError_;
    QPromise<void> opened_;
    std::atomic<int> inFlight_ = 0;
    bool closed_ = false;
    QThread* thread_ = nullptr;
    QObject* workerContext_ = nullptr;
    std::unique_ptr<WorkerSide> worker_;
};
