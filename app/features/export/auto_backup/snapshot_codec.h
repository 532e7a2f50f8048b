#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

struct z_stream_s;

// A snapshot that cannot be read back: not gzip, cut short, or inflating past the cap.
class SnapshotReadError : public UserFacingError {
public:
    explicit SnapshotReadError(const QString& description);
};

// A library whose snapshot would inflate past what a restore reads back: no snapshot is written.
class SnapshotTooLarge : public UserFacingError {
public:
    SnapshotTooLarge(qint64 cap, qint64 bytes);
};

namespace snapshot_codec {

// The most a snapshot may inflate to: a folder anyone can write may hold a small file that
// inflates without end.
inline constexpr qint64 kMaxInflatedBytes = qint64(1) << 30;

// Compact JSON as UTF-8, gzip at level 6 (window 15, memory level 8, default strategy). Blocking:
// call it on a worker. Throws when the JSON is larger than a restore inflates: such a snapshot
// could never be read back.
QByteArray encode(const nlohmann::ordered_json& snapshot);

// The same gzip as encode(), of a text handed in pieces: a large library's text never has to be in
// memory whole. Blocking: use it on a worker.
class Deflater {
public:
    // `cap`: the most the text may come to.
    explicit Deflater(qint64 cap = kMaxInflatedBytes);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Throws SnapshotTooLarge when the text grows past what a restore inflates.
    void add(std::string_view text);
    QByteArray finish();

private:
    void pump(int flush);

    std::unique_ptr<z_stream_s> stream_;
    QByteArray out_;
    qint64 cap_;
    qint64 taken_ = 0;
};

// One whole gzip member, inflated; throws SnapshotReadError for anything else or past `limit`.
QByteArray decode(const QByteArray& gzip, qint64 limit = kMaxInflatedBytes);
// The same, written to `out` as it inflates (what was written before a failure stays).
void decodeTo(const QByteArray& gzip, QIODevice& out, qint64 limit = kMaxInflatedBytes);

// The article count a snapshot's head states, inflating only that head; nothing for a file that is
// not a snapshot or does not state it.
std::optional<qint64> articlesCountOf(const QByteArray& gzip);

} // namespace snapshot_codec
