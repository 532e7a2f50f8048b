#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <utility>

// Ends a coroutine whose owner was destroyed while it waited: `co_await boundTo(this, …)` throws
// it instead of going on with a dangling `this`. It is not a std::exception on purpose, so the
// `catch (const std::exception&)` blocks that show an error to the user let it pass; a
// `catch (...)` around a bound await must rethrow it first:
//     catch (const OwnerGone&) { throw; } catch (...) { … }
// startDetached ends the coroutine quietly on it. Anyone else awaiting the coroutine gets it too,
// which is right when it shares the owner; an awaiter with another owner that must go on catches it.
class OwnerGone {
public:
    explicit OwnerGone(std::exception_ptr workFailure = nullptr)
        : workFailure_(std::move(workFailure))
    {}

    // The awaited work's own exception when it failed as well: nobody is left to handle it;
    // startDetached names it in its debug line.
    const std::exception_ptr& workFailure() const { return workFailure_; }

private:
    std::exception_ptr workFailure_;
};

namespace owner_bound_detail {

// Holds the task, so the work goes on while awaited, and a weak pointer to the owner, read when
// the caller would resume. Movable: GCC 12 moves the awaiter once before it is awaited.
template <typename T>
class OwnerBoundAwaiter {
public:
    OwnerBoundAwaiter(const QObject* owner, QCoro::Task<T>&& task)
        : owner_(owner)
        , task_(std::move(task))
    {}

    bool await_ready() const noexcept { return awaiter().await_ready(); }
    void await_suspend(std::coroutine_handle<> caller) noexcept { awaiter().await_suspend(caller); }
    T await_resume()
    {
        if (owner_)
            return awaiter().await_resume();
        // The owner's end wins over the task's own exception, which a catch block of the owner
        // would handle; the exception travels along.
        try {
            awaiter().await_resume();
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            throw OwnerGone(std::current_exception());
        }
        throw OwnerGone();
    }

private:
    // Task's awaiter holds only the handle; one made per call survives the move above unchanged.
    auto awaiter() const noexcept { return task_.operator co_await(); }

    QPointer<const QObject> owner_;
    QCoro::Task<T> task_;
};

} // namespace owner_bound_detail

// Awaits `task` for `owner` (usually `this`): gives the task's value or rethrows its exception
// unchanged while `owner` lives, and throws OwnerGone when `owner` was destroyed (or is null) by
// the time the task is done; the task's value is then dropped, its exception rides along in
// OwnerGone. The task runs to its end either way.
//
//     QCoro::Task<Article> loading = repository.byId(id);
//     const Article article = co_await boundTo(this, std::move(loading));
//
// Only names in the co_await expression: `this` and `std::move(local)` make no temporary, and the
// awaiter it returns is the awaited object itself (docs/coroutines.md). The result goes into a
// local, not straight into a member: GCC 12 evaluates `member_` before the owner is checked.
// Checks the QObject only: an owner whose own destructor can resume its coroutines (it completes
// work in its destructor body) still checks its own "disposing" flag after the await.
template <typename T>
[[nodiscard]] owner_bound_detail::OwnerBoundAwaiter<T> boundTo(const QObject* owner, QCoro::Task<T>&& task)
{
    return owner_bound_detail::OwnerBoundAwaiter<T>(owner, std::move(task));
}
