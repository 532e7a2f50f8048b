#pragma once

#include "account/src/network/json_kit.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <string>

// Reads a backup document as it streams in, so that its size is bounded by the disk and not by
// memory: the members of the top-level object that are long lists (the articles) are read one
// element at a time, each built alone, handed over and dropped. Blocking: for the thread pool.
namespace backup_json_stream {

// How deep values may nest. The app writes eight levels; a crafted file nested far deeper would
// overflow a pool thread's stack in anything that walks the value recursively.
inline constexpr int kMaxDepth = 64;

// Fills `buffer` with up to `size` bytes and returns how many; 0 at the end. Throws on failure.
using ReadChunk = std::function<qint64(char* buffer, qint64 size)>;
// Takes one element of a streamed list.
using ElementSink = std::function<void(Json&& element)>;

// The document's top-level value. A member named in `lists` whose value is a list is left there as
// an empty list, its elements having gone to its sink in order; every other member is kept whole.
// No element (and nothing between two elements) may take more than `maxElementBytes` of input.
// Throws Json::parse_error for broken JSON (invalid UTF-8 included) and UserFacingError for nesting
// past kMaxDepth or an element past its cap; whatever a sink throws passes through.
Json read(const ReadChunk& input, const std::map<std::string, ElementSink>& lists, qint64 maxElementBytes);

} // namespace backup_json_stream
