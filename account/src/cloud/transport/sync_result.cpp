/*
 * Builds two fixed results with zero counts; only busy carries an error.
 */
#include "account/src/cloud/transport/sync_result.h"

using namespace Qt::StringLiterals;

SyncResult SyncResult::busy()
{
    return {.trigger = u"busy"_s, .error = u"上一次同步还在进行"_s};
}

SyncResult SyncResult::empty()
{
    return {};
}
