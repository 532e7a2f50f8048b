/*
 * Turns JSON text into one gzip member and back with zlib, holding both directions to a byte cap.
 * encode() pushes the dumped text through a Deflater, whose add() calls must come before its one
 * finish(). decode() collects in memory what decodeTo() inflates in 64 KiB chunks, and decodeTo()
 * accepts only a complete stream with nothing after it. articlesCountOf() stands apart: it
 * inflates just the start and answers with nothing instead of throwing.
 */
#include "app/features/export/auto_backup/snapshot_codec.h"

#include <QBuffer>
#include <QRegularExpression>
#include <zlib.h>

using namespace Qt::StringLiterals;

SnapshotReadError::SnapshotReadError(const QString& description)
    : UserFacingError(u"快照读取失败，请重新选择"_s, description)
{}

namespace {

// Whole units, rounded down: 1 << 30 gives "1 GB", 1536 MiB also gives "1 GB", and 512 MiB gives
// "512 MB".
QString capText(qint64 bytes)
{
    return bytes >= (qint64(1) << 30) ? u"%1 GB"_s.arg(bytes >> 30) : u"%1 MB"_s.arg(bytes >> 20);
}

} // namespace

SnapshotTooLarge::SnapshotTooLarge(qint64 cap, qint64 bytes)
    : UserFacingError(
          u"资料库的快照超过 %1 上限，自动备份无法写入；请用「全库备份」导出 ZIP 归档"_s.arg(capText(cap)),
          u"the snapshot's %1 bytes are more than a restore inflates"_s.arg(bytes))
{}

namespace snapshot_codec {

namespace {

// Adding 16 to the 15 window bits makes zlib write, and on reading demand, a gzip header and
// trailer instead of its own format.
constexpr int kGzipWindow = 15 + 16;
constexpr int kChunk = 1 << 16;
// The fields before the count (version, app, name, time) take far less than this.
constexpr int kHeadBytes = 1024;

} // namespace

QByteArray encode(const nlohmann::ordered_json& snapshot)
{
    Deflater deflater;
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw and no snapshot would be made.
    deflater.add(snapshot.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return deflater.finish();
}

Deflater::Deflater(qint64 cap)
    : stream_(std::make_unique<z_stream>())
    , cap_(cap)
{
    // make_unique zeroes the stream, which selects zlib's default allocators. If this throws, the
    // destructor does not run, and a failed init leaves nothing for deflateEnd() to release.
    if (deflateInit2(stream_.get(), 6, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
}

Deflater::~Deflater()
{
    deflateEnd(stream_.get());
}

void Deflater::add(std::string_view text)
{
    taken_ += qint64(text.size());
    // Counts text before compression, since that is what a restore must inflate. A total equal to
    // the cap passes.
    if (taken_ > cap_)
        throw SnapshotTooLarge(cap_, taken_);
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_->avail_in = static_cast<uInt>(text.size());
    // pump() takes in the whole piece before it returns, so `text` need not outlive this call.
    pump(Z_NO_FLUSH);
}

QByteArray Deflater::finish()
{
    stream_->next_in = nullptr;
    stream_->avail_in = 0;
    pump(Z_FINISH);
    // Moves the result out and ends the stream, so the object takes no further text.
    return std::move(out_);
}

void Deflater::pump(int flush)
{
    char buffer[kChunk];
    int status = Z_OK;
    // A full output buffer may mean that more is waiting, so the loop runs until a call leaves
    // room. Z_BUF_ERROR then only says that nothing was left to do, which is why Z_STREAM_ERROR
    // alone counts as a failure here.
    do {
        stream_->next_out = reinterpret_cast<Bytef*>(buffer);
        stream_->avail_out = kChunk;
        status = deflate(stream_.get(), flush);
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        out_.append(buffer, kChunk - qsizetype(stream_->avail_out));
    } while (stream_->avail_out == 0);
    if (flush == Z_FINISH && status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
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
        // Tested before the write, so `out` receives at most `limit` bytes.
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
    // A second gzip member joined to the first is refused here too.
    if (left != 0)
        throw SnapshotReadError(u"bytes after the gzip stream"_s);
}

std::optional<qint64> articlesCountOf(const QByteArray& gzip)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return std::nullopt;
    QByteArray head(kHeadBytes, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    stream.next_out = reinterpret_cast<Bytef*>(head.data());
    stream.avail_out = kHeadBytes;
    int status = Z_OK;
    // Stops at a full head, at the end of the input or stream, or at an error; whatever was
    // inflated until then is still searched.
    while (status == Z_OK && stream.avail_out > 0 && stream.avail_in > 0)
        status = inflate(&stream, Z_NO_FLUSH);
    head.truncate(kHeadBytes - static_cast<qsizetype>(stream.avail_out));
    inflateEnd(&stream);
    // Nothing a user wrote comes before the count, so its first occurrence is the document's own.
    static const QRegularExpression count(uR"("articlesCount":(\d{1,12})[,}])"_s);
    // The pattern wants a comma or brace after the digits, so a count of 1234 cut to 12 by the end
    // of the head gives no match instead of a wrong number. Twelve digits at most always fit a
    // qint64.
    const QRegularExpressionMatch match = count.match(QString::fromUtf8(head));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

} // namespace snapshot_codec
