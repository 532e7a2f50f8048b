#pragma once

#include "account/src/utils/clock.h"
#include "tests/account/cloud/cloud_backend_contract.h"

#include <memory>

class FakeBaiduPanServer;

// Time on the fake Baidu side: one hour passes with every write the fake stores, so each
// replacement gets a new version and a token issued 26 hours ahead falls due for its refresh
// every few writes. Safe to read from the fake's thread; timers go to the system clock.
class BaiduWriteClock final : public Clock {
public:
    void follow(const FakeBaiduPanServer& server) { server_ = &server; }
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;

private:
    const FakeBaiduPanServer* server_ = nullptr;
};

// A contract peer over a new fake Baidu Pan: its tokens expire midway and every ninth listing
// or file information call is refused with errno 31045 once; all transports share one token
// manager, as the app's registration makes them.
CloudContractPeer openBaiduPanContractPeer();
