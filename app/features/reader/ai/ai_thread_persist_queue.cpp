/*
 * Stores threads through a single waiting slot: push() overwrites the slot and starts a detached
 * drain() unless one is running, and drain() loops until it finds the slot empty.
 */
#include "app/features/reader/ai/ai_thread_persist_queue.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPersistTag = u"ReaderAiSheet"_s;

} // namespace

AiThreadPersistQueue::AiThreadPersistQueue(Store store)
    : state_(std::make_shared<State>())
{
    state_->store = std::move(store);
}

void AiThreadPersistQueue::push(AiThread thread)
{
    state_->pending = std::move(thread);
    if (state_->running || !state_->store)
        return;
    // Set before the call, because a QCoro task runs at once up to its first suspension and may
    // already have cleared the flag when drain() returns.
    state_->running = true;
    startDetached(drain(state_), kPersistTag);
}

QCoro::Task<> AiThreadPersistQueue::drain(std::shared_ptr<State> state)
{
    while (state->pending) {
        AiThread next = *std::move(state->pending);
        // Emptied before the await so that a push() meanwhile is noticed: with A being stored,
        // pushing B and then C leaves just C for the next round.
        state->pending.reset();
        try {
            QCoro::Task<> storing = state->store(std::move(next));
            co_await std::move(storing);
        } catch (const OwnerGone&) {
            // The reader that stores it is gone.
            state->pending.reset();
        } catch (const std::exception&) {
            logCaught(kPersistTag, u"persist ai thread failed: "_s, {.detail = CaughtDetail::Message});
        }
    }
    state->running = false;
}
