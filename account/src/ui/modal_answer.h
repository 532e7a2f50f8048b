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
// ones, and the destruction after an answer, change nothing. Copies share one answer, which
// outlives the modal.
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
                settle(*held, std::nullopt);
        });
    }

    void give(T value) const { settle(*state_, std::move(value)); }
    void giveNothing() const { settle(*state_, std::nullopt); }
    bool isGiven() const { return state_->given; }

    // The answer; nothing when the modal went away without one. A waiter that is suspended resumes
    // from the event loop (QCoro queues a signal's resumption), never inside the click handler or
    // destructor that answered.
    [[nodiscard]] QCoro::Task<std::optional<T>> wait() const
    {
        const std::shared_ptr<State> state = state_;
        if (!state->given) {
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
        std::optional<T> value;
        ModalAnswerSignal signal;
    };

    static void settle(State& state, std::optional<T> value)
    {
        if (state.given)
            return;
        state.given = true;
        state.value = std::move(value);
        Q_EMIT state.signal.answered();
    }

    std::shared_ptr<State> state_;
};
