#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

// Tells the waiter of a ModalAnswer that the answer is there.
class ModalAnswerSignal : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void answered();
};

// The one answer a modal (a dialog, a sheet) gives to the coroutine that opened it, bound to the
// modal's life: a modal destroyed before it answers gives nothing. The first answer counts; later
// ones, and the destruction after an answer, change nothing. wait() completes from the event loop,
// never inside the click handler or destructor that answered, so the modal is gone or idle by then.
// Copies share one answer; the answer outlives the modal.
template <typename T>
class ModalAnswer {
public:
    explicit ModalAnswer(QObject* modal)
        : state_(std::make_shared<State>())
    {
        if (modal == nullptr) {
            giveNothing();
            return;
        }
        QObject::connect(modal, &QObject::destroyed, &state_->signal, [state = std::weak_ptr<State>(state_)] {
            if (const std::shared_ptr<State> held = state.lock())
                settle(held, std::nullopt);
        });
    }

    void give(T value) const { settle(state_, std::move(value)); }
    void giveNothing() const { settle(state_, std::nullopt); }
    bool isGiven() const { return state_->given; }

    // The answer; nothing when the modal went away without one.
    [[nodiscard]] QCoro::Task<std::optional<T>> wait() const
    {
        const std::shared_ptr<State> state = state_;
        if (!state->delivered) {
            auto answered = qCoro(&state->signal, &ModalAnswerSignal::answered);
            co_await std::move(answered);
        }
        // A copy for each waiter.
        std::optional<T> value = state->value;
        co_return value;
    }

private:
    struct State {
        bool given = false;
        bool delivered = false;
        std::optional<T> value;
        ModalAnswerSignal signal;
    };

    static void settle(const std::shared_ptr<State>& state, std::optional<T> value)
    {
        if (state->given)
            return;
        state->given = true;
        state->value = std::move(value);
        // The call holds the state, so a waiter that finishes inside the signal cannot take the
        // signal's object away under it.
        QMetaObject::invokeMethod(
            &state->signal,
            [state] {
                state->delivered = true;
                Q_EMIT state->signal.answered();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};
