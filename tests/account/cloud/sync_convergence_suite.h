#pragma once

#include "tests/account/cloud/cloud_backend_contract.h"

// Registers the seeded convergence suite of the record sync engine as the GoogleTest suite
// `suiteName` over the storage that `openPeer` gives: one case per seed, in which two or three
// devices (each its own SQLite record store) edit, delete and sync against the one storage while
// a fault decorator injects failures (a failing k-th request, 429/503 storms, partial and empty
// listings, a local edit while a run is under way, a run cut off midway). After the faults stop,
// the devices take turns until a round moves nothing; then every device must hold what the
// storage holds, each record's newest edit winning, none lost and none duplicated, and no
// secret of the credential may be in the log. The seed is in each case's name and failure text;
// LUMORA_SYNC_SEED=<n> adds the case of that seed (to replay one).
// Call it from a static initialiser of the test binary, like registerCloudBackendContract.
bool registerSyncConvergenceSuite(const char* suiteName, CloudContractPeerOpener openPeer, int seeds = 16);
