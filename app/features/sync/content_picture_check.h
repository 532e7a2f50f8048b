#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

// Whether downloaded bytes are the picture an article's text shows, before they are written.
namespace ContentPictureCheck {

// What a record names each picture of an article's "images/" by: file name to the SHA-256 (hex)
// of its bytes.
using PictureHashes = QMap<QString, QString>;

QString hashOf(const QByteArray& bytes);

// The record's form of `hashes`: one JSON object, names in order; and back. None for text that is
// no such object (a field of a newer or broken build is left alone, never fatal).
QString encodeHashes(const PictureHashes& hashes);
std::optional<PictureHashes> decodeHashes(const QString& text);

// Why `bytes` are not the picture: none when they may be. Bytes of the hash the record names pass;
// any other web page (a network's sign-in page answering in the storage's place) is refused unless
// it opens with an image format's own signature (SVG is XML text), and any other bytes when the
// record names a hash.
enum class Refusal { WebPage, OtherBytes };
std::optional<Refusal> refusalOf(const QByteArray& bytes, const std::optional<QString>& namedHash);

} // namespace ContentPictureCheck
