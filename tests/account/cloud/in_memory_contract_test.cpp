#include "tests/account/cloud/cloud_backend_contract.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"

namespace {

// The transport contract over one storage in memory; the real transports register the same
// suite against their servers.
const bool kInMemoryContract = registerCloudBackendContract("InMemoryCloudBackendContract", [] {
    auto storage = std::make_shared<InMemoryCloudStorage>();
    return CloudContractPeer{
        CloudCredential(QStringLiteral("s3"), Json{{"endpoint", "https://storage.test"},
                                                   {"accessKey", "AK"},
                                                   {"secretKey", "SK-contract"},
                                                   {"bucket", "b"}}),
        [storage] { return std::make_unique<InMemoryCloudBackend>(storage); },
    };
});

} // namespace
