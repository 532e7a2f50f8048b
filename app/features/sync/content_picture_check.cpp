/*
 * Judges downloaded bytes in two ways: by comparing their SHA-256 with the one a record names, and
 * by looking at how they begin, for image signatures or HTML tags. refusalOf joins the two: a
 * matching hash settles the matter, and the opening is read only when the hash differs or none is
 * named. encodeHashes and decodeHashes carry the named hashes to text and back. Nothing is kept
 * between calls.
 */
#include "app/features/sync/content_picture_check.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Lower case only, the form hashOf writes: refusalOf compares the texts exactly, so an upper-case
// hash would never match.
bool isHash(const QString& text)
{
    static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
    return hex.match(text).hasMatch();
}

bool hasImageSignature(const QByteArray& bytes)
{
    // Entries with zero bytes need their explicit length: read as a plain C string, one that
    // starts with a zero would become empty, and every input starts with an empty prefix.
    static const QByteArray signatures[] = {QByteArray("\x89PNG\r\n\x1a\n", 8),
                                            QByteArray("\xff\xd8\xff", 3),
                                            "GIF87a",
                                            "GIF89a",
                                            "BM",
                                            QByteArray("\x00\x00\x01\x00", 4),
                                            "II*",
                                            "MM",
                                            QByteArray("\xff\x0a", 2),
                                            QByteArray("\x00\x00\x00\x0cJXL ", 8)};
    for (const QByteArray& signature : signatures) {
        if (bytes.startsWith(signature))
            return true;
    }
    // RIFF....WEBP, and the ISO media family (AVIF, HEIC) with its "ftyp" box.
    return (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") || bytes.mid(4, 4) == "ftyp";
}

// The opening of the bytes as lower-case text, without a byte order mark and leading blanks.
QByteArray openingText(const QByteArray& bytes)
{
    // Tags beyond the first 2048 bytes go unseen. The byte order mark is removed before trimming
    // because trimmed() does not count it as a blank and would stop at it.
    QByteArray head = bytes.left(2048);
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    return head.trimmed().toLower();
}

bool isSvg(const QByteArray& opening)
{
    // An HTML page can hold an inline SVG drawing, so an html tag in the opening rules SVG out.
    return opening.startsWith('<') && opening.contains("<svg") && !opening.contains("<html");
}

bool isWebPage(const QByteArray& opening)
{
    return opening.startsWith('<') && (opening.contains("<html") || opening.contains("<!doctype html") ||
                                       opening.contains("<head") || opening.contains("<body"));
}

} // namespace

namespace ContentPictureCheck {

QString hashOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString encodeHashes(const PictureHashes& hashes)
{
    QJsonObject object;
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<PictureHashes> decodeHashes(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    PictureHashes hashes;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is no hash rejects the whole object, so callers never get a partial map.
        // An empty object is valid and gives an empty map, which is not the same as none.
        if (!it.value().isString() || !isHash(it.value().toString()))
            return std::nullopt;
        hashes.insert(it.key(), it.value().toString());
    }
    return hashes;
}

std::optional<Refusal> refusalOf(const QByteArray& bytes, const std::optional<QString>& namedHash)
{
    if (namedHash && hashOf(bytes) == *namedHash)
        return std::nullopt;
    const QByteArray opening = openingText(bytes);
    if (!hasImageSignature(bytes) && !isSvg(opening) && isWebPage(opening))
        return Refusal::WebPage;
    // PNG bytes whose hash differs from the named one end here as OtherBytes; the same bytes with
    // no hash named are let through, as nothing contradicts them.
    return namedHash ? std::optional(Refusal::OtherBytes) : std::nullopt;
}

} // namespace ContentPictureCheck
