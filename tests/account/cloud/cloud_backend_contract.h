#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"

#include <functional>

// The storage a transport is checked against: the credential every transport of it is
// initialised with, and a maker of new transports on that one storage (each call is another
// device). Members may capture a server the opener started; they live until the case ends.
struct CloudContractPeer {
    CloudCredential credential;
    CloudBackendMaker makeBackend;
};

// Called at the start of each case; may start (or reuse) a server.
using CloudContractPeerOpener = std::function<CloudContractPeer()>;

// Registers the transport contract as the GoogleTest suite `suiteName`, every case over the peer
// that `openPeer` gives, each in a fresh work folder of its own ("/lumora-contract/<case>-<uuid>").
// Call it from a static initialiser of the test binary, before RUN_ALL_TESTS:
//
//   const bool kWebDavContract = registerCloudBackendContract("WebDavContract", [] { … });
//
// The cases: a missing folder lists empty; an upload creates its folders and replaces a file; the
// ETag equals what the upload returned and changes with the content; a missing file fails to
// download; two transports on one storage see each other's writes; the probe leaves nothing.
bool registerCloudBackendContract(const char* suiteName, CloudContractPeerOpener openPeer);
