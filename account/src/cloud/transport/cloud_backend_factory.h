#pragma once

#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/cloud/transport/storage_pause.h"

#include <array>
#include <functional>
#include <memory>

// The transports a credential type maps to: "webdav" and "baidu" have their own, every other
// type (S3 included) goes to the S3 transport.
enum class CloudTransportKind { WebDav, BaiduPan, S3 };

CloudTransportKind cloudTransportKindOf(const QString& credentialType);

// Builds a new transport of one kind, not yet initialised.
using CloudBackendMaker = std::function<std::unique_ptr<CloudBackend>()>;

// One maker per transport kind, registered by the composition root (each transport registers its
// own); everything that builds a transport goes through one of these, so the mapping is the same
// for the sync engines, the content file sync, the snapshot push and the connection test.
class CloudBackendMakers {
public:
    void setMaker(CloudTransportKind kind, CloudBackendMaker maker);
    bool hasMaker(CloudTransportKind kind) const;
    // The maker of `kind`; null when none is registered.
    const CloudBackendMaker& makerOf(CloudTransportKind kind) const;
    // The pauses storages asked for, shared by the transports the makers build (and by copies of
    // the makers).
    const std::shared_ptr<StoragePauses>& pauses() const { return pauses_; }

private:
    std::array<CloudBackendMaker, 3> makers_;
    std::shared_ptr<StoragePauses> pauses_ = std::make_shared<StoragePauses>();
};

// A new, not yet initialised transport for the credential's type. A kind whose maker is missing
// gives a transport whose `init` fails with a Chinese message (and every other call fails too),
// so nothing ever talks to a stand-in storage.
std::unique_ptr<CloudBackend> createCloudBackend(const CloudBackendMakers& makers,
                                                 const CloudCredential& credential);
