#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

namespace background_work_detail {

template <typename R>
using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename R>
struct Outcome {
    std::optional<Stored<R>> value;
    std::exception_ptr error;
};

// Runs `work` where it is called, keeping its value or the very exception it threw (QtConcurrent
// would wrap a foreign exception).
template <typename F>
Outcome<std::invoke_result_t<F&>> capture(F& work)
{
    Outcome<std::invoke_result_t<F&>> outcome;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
            outcome.value.emplace();
        } else {
            outcome.value.emplace(work());
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace background_work_detail

// Runs blocking `work` (file writes, folder listings) on Qt's thread pool and resumes the caller
// on its own thread with the result, or with the very exception `work` threw.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> runInBackground(F work)
{
    using R = std::invoke_result_t<F&>;
    using Outcome = background_work_detail::Outcome<R>;
    // The outcome travels behind a pointer: the future hands out copies of its result, and a large
    // value copied (and later freed) on the caller's thread would stall it.
    QFuture<std::shared_ptr<Outcome>> running = QtConcurrent::run([work = std::move(work)]() mutable {
        return std::make_shared<Outcome>(background_work_detail::capture(work));
    });
    const std::shared_ptr<Outcome> outcome = co_await running;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome->value);
}

// Lets go of `values` on Qt's thread pool. The last owner of a large structure (every row of a
// library) would otherwise spend its own thread freeing it; shared parts still held elsewhere
// stay alive there.
template <typename... T>
void releaseInBackground(T&&... values)
{
    auto held = std::make_shared<std::tuple<std::decay_t<T>...>>(std::forward<T>(values)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
