#pragma once

#include "account/src/cloud/transport/storage_unavailable.h"

#include <exception>

// The end of a sync run after rate-limit answers in a row; its message is what the user reads.
class CloudRateLimitedException : public StorageUnavailableError {
public:
    explicit CloudRateLimitedException(int count);

    // The consecutive rate-limit answers that ended the run.
    int count() const { return count_; }

private:
    int count_;
};

// Whether a thrown value is a storage's rate-limit or overload answer: an HTTP failure whose reply
// has status 429 or 503, or an error whose text (lower-cased) names " 429", " 503", "too many
// requests", "service unavailable" or Baidu Pan's "31045". False for anything else, never throws.
bool isRateLimitError(const std::exception_ptr& error);
