#pragma once

#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace log_detail {

// Runs `job` and hands its result or exception to `promise`.
template <typename T>
void fulfil(QPromise<T>& promise, const std::function<T()>& job)
{
    try {
        if constexpr (std::is_void_v<T>)
            job();
        else
            promise.addResult(job());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

} // namespace log_detail

// The log's write chain: one thread that runs the posted jobs one at a time, in the order they
// were posted. A job that throws is dropped; the next one runs all the same.
class LogWriter {
public:
    static LogWriter& instance();

    void post(std::function<void()> job);

    // Runs `job` after every job posted before it; the future carries its result or exception.
    template <typename T>
    QFuture<T> submit(std::function<T()> job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        post([promise, job = std::move(job)] { log_detail::fulfil(*promise, job); });
        return future;
    }

    // Blocks until every job posted so far has run.
    void waitForIdle();

private:
    LogWriter() = default;
    void run();
    void shutDown();

    QMutex mutex_;
    QWaitCondition wake_;
    QWaitCondition idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    bool running_ = false;
    std::thread thread_;
};

// Runs `job` on Qt's shared thread pool, outside the write chain.
template <typename T>
QFuture<T> runInBackground(std::function<T()> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QThreadPool::globalInstance()->start(
        [promise, job = std::move(job)] { log_detail::fulfil(*promise, job); });
    return future;
}
