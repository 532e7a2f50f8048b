#pragma once

#include "account/src/utils/clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

// Keeps the agent snapshot in the user's storage fresh: a burst of library changes makes one
// automatic push, 3 s after the last one.
class ContentCloudSync {
public:
    static constexpr std::chrono::milliseconds kPushDelay{3000};

    // The timed work: reads the agent snapshot switch and pushes when it is on. The agent snapshot
    // plugs it in; until then the timer fires into nothing.
    using AutoPush = std::function<QCoro::Task<>()>;

    // `clock` times the wait before a push.
    explicit ContentCloudSync(Clock& clock);

    // Restarts the 3 s wait. Returns at once and never fails; failures of the push are dropped
    // (the push logs its own).
    void schedulePush();

    void setAutoPush(AutoPush push);

private:
    Clock& clock_;
    AutoPush autoPush_;
    std::unique_ptr<ClockTimer> timer_;
};
