#pragma once

#include "account/src/services/cloud_credential.h"

namespace CloudTestPresets {

// The shared test storage that earlier builds offered, kept only so that its credential can be
// recognised by fingerprint (type, endpoint, access key) and removed. Its secret is not built in:
// nothing connects with it.
CloudCredential qiniuS3();

} // namespace CloudTestPresets
