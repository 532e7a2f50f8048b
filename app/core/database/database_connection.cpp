#include "app/core/database/database_connection.h"

#include "app/core/database/database_error.h"

#include <QCoro/QCoroFuture>
#include <QObject>
#include <QThread>

using namespace Qt::StringLiterals;

// What only the worker thread touches.
struct DatabaseConnection::WorkerSide {
    std::unique_ptr<SqliteConnection> connection;
};

std::shared_ptr<DatabaseConnection> DatabaseConnection::create(PathResolver resolver)
{
    return std::shared_ptr<DatabaseConnection>(new DatabaseConnection(std::move(resolver)));
}

std::shared_ptr<DatabaseConnection> DatabaseConnection::atPath(const QString& path)
{
    return create([path]() -> QCoro::Task<QString> { co_return path; });
}

DatabaseConnection::DatabaseConnection(PathResolver resolver)
    : resolver_(std::move(resolver))
    , worker_(std::make_unique<WorkerSide>())
{}

DatabaseConnection::~DatabaseConnection()
{
    close();
}

void DatabaseConnection::close()
{
    closed_ = true;
    if (!thread_)
        return;
    Q_ASSERT(QThread::currentThread() != thread_);
    // Queued behind every job already handed over, so those still run against the open file.
    WorkerSide* worker = worker_.get();
    QMetaObject::invokeMethod(
        workerContext_,
        [worker] {
            worker->connection.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_->wait();
    delete std::exchange(workerContext_, nullptr);
    delete std::exchange(thread_, nullptr);
}

void DatabaseConnection::startWorker()
{
    thread_ = new QThread;
    thread_->setObjectName(u"lumora-database"_s);
    workerContext_ = new QObject;
    workerContext_->moveToThread(thread_);
    thread_->start();
}

QFuture<void> DatabaseConnection::post(Job job)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (!workerContext_) {
        // Closed while this statement waited for the opening: it never runs.
        promise->finish();
        return future;
    }
    WorkerSide* worker = worker_.get();
    QMetaObject::invokeMethod(
        workerContext_,
        [worker, job = std::move(job), promise] {
            if (worker->connection)
                job(*worker->connection);
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

namespace {

// Counts one statement from its hand-over until it has completed, however it ends.
class InFlight {
public:
    explicit InFlight(std::atomic<int>& count)
        : count_(count)
    {
        ++count_;
    }
    ~InFlight() { --count_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<int>& count_;
};

} // namespace

QCoro::Task<> DatabaseConnection::execute(Job job)
{
    // Keeps this connection alive while the caller waits, whatever happens to its owner meanwhile.
    auto self = shared_from_this();
    const InFlight counted(inFlight_);
    if (closed_)
        throw DatabaseError(DatabaseError::Kind::Closed, u"the database connection is closed"_s);
    // Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.
    QCoro::Task<> opening = ensureOpen();
    co_await std::move(opening);
    auto ran = std::make_shared<bool>(false);
    QFuture<void> done = post([job = std::move(job), ran](SqliteConnection& connection) {
        *ran = true;
        job(connection);
    });
    co_await done;
    if (!*ran)
        throw DatabaseError(DatabaseError::Kind::Closed, u"the database connection is closed"_s);
}

QCoro::Task<> DatabaseConnection::ensureOpen()
{
    if (state_ == State::Closed) {
        state_ = State::Opening;
        opened_.start();
        startWorker();
        // The statement that starts the opening waits for it; those that arrive meanwhile share
        // its outcome through `opened_`.
        QCoro::Task<> opening = open(shared_from_this());
        co_await std::move(opening);
    } else if (state_ == State::Opening) {
        QFuture<void> opened = opened_.future();
        co_await opened;
    }
    if (state_ == State::Failed)
        std::rethrow_exception(openError_);
}

QCoro::Task<> DatabaseConnection::open(std::shared_ptr<DatabaseConnection> self)
{
    auto failure = std::make_shared<std::exception_ptr>();
    try {
        QCoro::Task<QString> resolving = self->resolver_();
        const QString path = co_await std::move(resolving);
        self->path_ = path;
        if (!self->workerContext_)
            throw DatabaseError(DatabaseError::Kind::Closed, u"the database connection is closed"_s);
        WorkerSide* worker = self->worker_.get();
        OpenStep step = self->openStep_;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        QMetaObject::invokeMethod(
            self->workerContext_,
            [worker, path, step, failure, promise] {
                try {
                    worker->connection = SqliteConnection::open(path);
                    if (step)
                        step(*worker->connection);
                } catch (...) {
                    // A file whose schema could not be set up is not used at all.
                    worker->connection.reset();
                    *failure = std::current_exception();
                }
                promise->finish();
            },
            Qt::QueuedConnection);
        co_await done;
    } catch (...) {
        *failure = std::current_exception();
    }
    self->openError_ = *failure;
    self->state_ = *failure ? State::Failed : State::Open;
    self->opened_.finish();
}
