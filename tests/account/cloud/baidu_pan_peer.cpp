/*
 * Builds a contract peer whose fake server and transports share one clock, which the server's own
 * writes move forward. The opener gathers them in one shared state, issues a credential and
 * returns a maker that keeps this state alive. Transports from one peer thus reach the same
 * storage.
 */
#include "tests/account/cloud/baidu_pan_peer.h"

#include "account/src/cloud/transport/baidu_pan_backend.h"
#include "tests/support/fake_baidu_pan_server.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

// One write leaves 25 hours, three leave 23, which is inside the day before expiry when a refresh
// happens.
constexpr qint64 kBaiduPeerTokenSeconds = 26 * 3600;

// What one peer keeps alive for the makers it hands out.
struct BaiduPanPeerState {
    // Declared first and so destroyed last, after the server built on it.
    BaiduWriteClock clock;
    std::unique_ptr<FakeBaiduPanServer> server;
    QNetworkAccessManager network;
    CloudBackendMakers makers;
    std::optional<CloudCredential> latest;
};

} // namespace

QDateTime BaiduWriteClock::now() const
{
    // No server is followed while it is being built, which counts as zero writes: 10:00. Three
    // writes give 13:00.
    const int writes = server_ ? server_->writes() : 0;
    return QDateTime(QDate(2026, 1, 15), QTime(10, 0)).addSecs(qint64(writes) * 3600);
}

std::unique_ptr<ClockTimer> BaiduWriteClock::startTimer(std::chrono::milliseconds delay,
                                                        std::function<void()> callback)
{
    return Clock::system().startTimer(delay, std::move(callback));
}

CloudContractPeer openBaiduPanContractPeer()
{
    auto state = std::make_shared<BaiduPanPeerState>();
    state->server = std::make_unique<FakeBaiduPanServer>(state->clock);
    state->clock.follow(*state->server);
    state->server->setRefreshExpiresIn(kBaiduPeerTokenSeconds);
    state->server->setAuthErrorEvery(9);
    const CloudCredential credential = state->server->issueCredential(kBaiduPeerTokenSeconds);
    // A shared pointer in the callback could make the state own itself through its makers.
    BaiduPanPeerState* raw = state.get();
    registerBaiduPanBackend(
        state->makers, state->network, state->clock,
        [raw](std::optional<CloudCredential> changed) -> QCoro::Task<> {
            raw->latest = std::move(changed);
            co_return;
        },
        state->server->endpoints());
    return CloudContractPeer{credential, [state] {
                                 return state->makers.makerOf(CloudTransportKind::BaiduPan)();
                             }};
}
