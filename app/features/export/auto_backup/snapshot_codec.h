#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QByteArray>
#include <QIODevice>
#include <nlohmann/json.hpp>

// A snapshot that cannot be read back: not gzip, cut short, or inflating past the cap.
class SnapshotReadError : public UserFacingError {
public:
    explicit SnapshotReadError(const QString& description);
};

namespace snapshot_codec {

// The most a snapshot may inflate to: a folder anyone can write may hold a small file that
// inflates without end.
inline constexpr qint64 kMaxInflatedBytes = qint64(1) << 30;

// Compact JSON as UTF-8, gzip at level 6 (window 15, memory level 8, default strategy). Blocking:
// call it on a worker. Throws when the JSON is larger than a restore inflates: such a snapshot
// could never be read back.
QByteArray encode(const nlohmann::ordered_json& snapshot);

// One whole gzip member, inflated; throws SnapshotReadError for anything else or past `limit`.
QByteArray decode(const QByteArray& gzip, qint64 limit = kMaxInflatedBytes);
// The same, written to `out` as it inflates (what was written before a failure stays).
void decodeTo(const QByteArray& gzip, QIODevice& out, qint64 limit = kMaxInflatedBytes);

} // namespace snapshot_codec
