#pragma once

#include "account/src/network/json_kit.h"

#include <QString>
#include <optional>

// How a record of type R becomes the JSON object of its remote file and back; the app implements
// it once per record type.
template <typename R>
class WireCodec {
public:
    virtual ~WireCodec() = default;

    // The record's file content. Must carry "id" (the record id), "updatedAt" (the text the store's
    // `updatedAtOf` gives) and "revision" (an integer): the engine reads exactly these of remote files.
    virtual Json encode(const R& record) const = 0;
    // The record of a downloaded object, reporting itself synced with `etag` (the listing's ETag)
    // and `mtime` (the listing's modification time as ISO-8601 text); absent when the object is
    // not a usable record. Throws when a field has a type the record cannot take.
    virtual std::optional<R> decode(const Json& object, std::optional<QString> etag,
                                    std::optional<QString> mtime) const = 0;
};
