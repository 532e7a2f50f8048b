#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/account/cloud/sync_convergence_suite.h"

namespace {

// The convergence suite over one storage in memory; the transports register it against their
// servers.
const bool kInMemoryConvergence = registerSyncConvergenceSuite("InMemorySyncConvergence", [] {
    auto storage = std::make_shared<InMemoryCloudStorage>();
    return CloudContractPeer{
        CloudCredential(QStringLiteral("webdav"), Json{{"serverUrl", "https://dav.test/dav"},
                                                       {"username", "alice"},
                                                       {"password", "dav-SECRET-convergence"}}),
        [storage] { return std::make_unique<InMemoryCloudBackend>(storage); },
    };
});

} // namespace
