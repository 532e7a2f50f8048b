#include "app/features/export/auto_backup/snapshot_codec.h"

#include <QBuffer>
#include <zlib.h>

using namespace Qt::StringLiterals;

SnapshotReadError::SnapshotReadError(const QString& description)
    : UserFacingError(u"快照读取失败，请重新选择"_s, description)
{}

namespace snapshot_codec {

namespace {

constexpr int kGzipWindow = 15 + 16;
constexpr int kChunk = 1 << 16;

} // namespace

QByteArray encode(const nlohmann::ordered_json& snapshot)
{
    const std::string text = snapshot.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (qint64(text.size()) > kMaxInflatedBytes)
        throw std::runtime_error("the snapshot's " + std::to_string(text.size()) +
                                 " bytes are more than a restore inflates");
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(text.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

QByteArray decode(const QByteArray& gzip, qint64 limit)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    decodeTo(gzip, buffer, limit);
    return out;
}

void decodeTo(const QByteArray& gzip, QIODevice& out, qint64 limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        throw SnapshotReadError(u"inflateInit2 failed"_s);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    qint64 written = 0;
    char buffer[kChunk];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = kChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = kChunk - static_cast<qsizetype>(stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        if (written + produced > limit) {
            inflateEnd(&stream);
            throw SnapshotReadError(u"snapshot inflates past %1 bytes"_s.arg(limit));
        }
        if (out.write(buffer, produced) != produced) {
            inflateEnd(&stream);
            throw SnapshotReadError(u"cannot write the inflated snapshot: "_s + out.errorString());
        }
        written += produced;
        if (status == Z_OK && produced == 0 && stream.avail_in == 0)
            status = Z_BUF_ERROR; // cut short: no more input, no end of stream
    }
    const uInt left = stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw SnapshotReadError(u"not a whole gzip stream (zlib %1)"_s.arg(status));
    if (left != 0)
        throw SnapshotReadError(u"bytes after the gzip stream"_s);
}

} // namespace snapshot_codec
