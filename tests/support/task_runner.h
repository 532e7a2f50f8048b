#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Thrown by runTask when a coroutine has not finished in time, so a hung test fails instead of
// hanging the suite.
class TaskTimedOut : public std::runtime_error {
public:
    TaskTimedOut()
        : std::runtime_error("the coroutine did not finish in time")
    {}
};

namespace task_runner_detail {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

// Parameters live in the coroutine frame, so the outcome stays valid even when the runner gave up
// and the coroutine finishes later.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace task_runner_detail

// Drives `task` on this thread's event loop until it finishes and returns its result (or rethrows
// its exception). Throws TaskTimedOut after `timeout`.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto outcome = std::make_shared<task_runner_detail::Outcome<T>>();
    auto driver = task_runner_detail::capture(std::move(task), outcome);
    if (!outcome->value && !outcome->error) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeout, &loop, [&loop] { loop.exit(1); });
        loop.exec();
        outcome->loop = nullptr;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if (!outcome->value)
        throw TaskTimedOut();
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
