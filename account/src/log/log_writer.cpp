#include "account/src/log/log_writer.h"

#include <QCoreApplication>

LogWriter& LogWriter::instance()
{
    // Never destroyed: records may still be logged by static destructors. The queue is drained
    // when the application object goes away, so the last records of a run reach the file.
    static LogWriter* const writer = [] {
        auto* created = new LogWriter();
        qAddPostRoutine([] { LogWriter::instance().shutDown(); });
        return created;
    }();
    return *writer;
}

void LogWriter::post(std::function<void()> job)
{
    QMutexLocker lock(&mutex_);
    jobs_.push_back(std::move(job));
    if (!running_) {
        // A thread that ended at shut-down has returned already; joining it does not block.
        if (thread_.joinable())
            thread_.join();
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    wake_.wakeOne();
}

void LogWriter::waitForIdle()
{
    QMutexLocker lock(&mutex_);
    while (busy_ || !jobs_.empty())
        idle_.wait(&mutex_);
}

void LogWriter::run()
{
    QMutexLocker lock(&mutex_);
    for (;;) {
        while (jobs_.empty() && !stopping_)
            wake_.wait(&mutex_);
        if (jobs_.empty()) {
            running_ = false;
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A failed write loses its record, not the chain.
        }
        job = nullptr;
        lock.relock();
        busy_ = false;
        if (jobs_.empty())
            idle_.wakeAll();
    }
}

void LogWriter::shutDown()
{
    std::thread finished;
    {
        QMutexLocker lock(&mutex_);
        stopping_ = true;
        wake_.wakeAll();
        finished = std::move(thread_);
    }
    if (finished.joinable())
        finished.join();
    QMutexLocker lock(&mutex_);
    stopping_ = false;
}
