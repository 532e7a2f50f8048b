/*
 * Static initialisers register two suites over the same peer opener, so their cases exist before
 * gtest starts running.
 */
#include "tests/account/cloud/baidu_pan_peer.h"
#include "tests/account/cloud/sync_convergence_suite.h"

namespace {

const bool kBaiduPanContract = registerCloudBackendContract("BaiduPanContract", openBaiduPanContractPeer);
const bool kBaiduPanConvergence =
    registerSyncConvergenceSuite("BaiduPanSyncConvergence", openBaiduPanContractPeer);

} // namespace
