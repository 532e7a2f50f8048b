#pragma once

#include "app/features/library/ai_thread.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// Hands the states of one conversation to its store one at a time, newest last: while one is being
// stored, only the latest further state waits, and an older state never lands after a newer one.
// It outlives the sheet that fills it, so a state handed over just before the sheet closed is
// still stored.
class AiThreadPersistQueue {
public:
    // Completes once the thread is stored; throws when it was not.
    using Store = std::function<QCoro::Task<>(AiThread)>;

    explicit AiThreadPersistQueue(Store store);

    void push(AiThread thread);
    bool idle() const { return !state_->running; }

private:
    struct State {
        Store store;
        bool running = false;
        std::optional<AiThread> pending;
    };
    static QCoro::Task<> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
