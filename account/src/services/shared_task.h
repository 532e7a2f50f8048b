#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <memory>
#include <optional>

// Announces that a shared task has finished.
class SharedTaskSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// A task that any number of callers can wait for: it runs once, from the moment it is made, and
// every waiter gets its result or its exception.
template <typename T>
class SharedTask {
public:
    explicit SharedTask(QCoro::Task<T> task)
        : state_(std::make_shared<State>())
    {
        drive(std::move(task), state_);
    }

    bool isFinished() const { return state_->finished; }

    [[nodiscard]] QCoro::Task<T> wait() const
    {
        const std::shared_ptr<State> state = state_;
        if (!state->finished)
            co_await qCoro(&state->signal, &SharedTaskSignal::finished);
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy for each waiter (QCoro would move from the lvalue).
        co_return T(*state->value);
    }

private:
    struct State {
        bool finished = false;
        std::optional<T> value;
        std::exception_ptr error;
        SharedTaskSignal signal;
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        Q_EMIT state->signal.finished();
    }

    std::shared_ptr<State> state_;
};
