#pragma once

#include "account/src/utils/user_facing_error.h"

// A failure after which a run sends the storage nothing more: the storage asked for a pause, kept
// answering with rate limits, or something else answers in its place. The sync engines let it
// through their handling of single records, so it ends the run; its message is what the user reads.
class StorageUnavailableError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};
