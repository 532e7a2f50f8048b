/*
 * Decides what an image reference from the page stands for: a position in the gallery, a remote
 * URL or a file within the article's folder, and computes the viewer's zoom transforms. Remote
 * references pass through as written, while local ones are decoded, joined to the folder and
 * resolved on disk before they are accepted.
 */
#include "app/features/reader/gallery/gallery_image_source.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isRemoteImageReference(const QString& reference)
{
    return reference.startsWith(u"http://"_s) || reference.startsWith(u"https://"_s);
}

// Percent-decoded; the text itself when it holds a broken escape or decodes to invalid UTF-8.
QString percentDecodedOrSame(const QString& text)
{
    static const QRegularExpression brokenEscape(u"%(?![0-9A-Fa-f]{2})"_s);
    if (brokenEscape.match(text).hasMatch())
        return text;
    const QByteArray raw = QByteArray::fromPercentEncoding(text.toUtf8());
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = strict.decode(raw);
    return strict.hasError() ? text : decoded;
}

bool isInsideFolder(const QString& canonicalPath, const QString& canonicalFolder)
{
    // The added slash keeps siblings out: "/books/12/a.png" does not lie in "/books/1", though the
    // text begins the same.
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}

} // namespace

ImageTapTarget resolveImageTapTarget(const QStringList& images, int index, const QString& src)
{
    if (images.isEmpty())
        return {{src}, 0};
    if (index >= 0 && index < images.size() && images.at(index) == src)
        return {images, index};
    const int first = static_cast<int>(images.indexOf(src));
    if (first >= 0)
        return {images, first};
    return {{src}, 0};
}

bool sameImageReference(const QString& a, const QString& b)
{
    return percentDecodedOrSame(a) == percentDecodedOrSame(b);
}

GalleryImageSource resolveGalleryImage(const QString& reference, const QString& baseFolder)
{
    if (isRemoteImageReference(reference))
        return {.kind = GalleryImageSource::Kind::remote, .url = reference, .path = {}};
    QString rest = reference.startsWith(u"file://"_s) ? reference.mid(7) : reference;
    rest = percentDecodedOrSame(rest);
    if (rest.isEmpty() || baseFolder.isEmpty())
        return {};
    const QString joined = QDir::isAbsolutePath(rest) ? rest : QDir(baseFolder).filePath(rest);
    const QFileInfo file(joined);
    // canonicalFilePath follows links and is empty for a file that does not exist.
    const QString canonical = file.canonicalFilePath();
    // The folder is made canonical too; otherwise a link in its own path would make every file in
    // it look outside.
    const QString folder = QFileInfo(baseFolder).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() || !isInsideFolder(canonical, folder))
        return {};
    return {.kind = GalleryImageSource::Kind::local, .url = {}, .path = canonical};
}

double transformScale(const QTransform& transform)
{
    // The length of each axis vector is its scale, whatever the rotation.
    const double x = std::hypot(transform.m11(), transform.m12());
    const double y = std::hypot(transform.m21(), transform.m22());
    return std::max(x, y);
}

QTransform doubleTapTransform(const QTransform& current, QPointF point)
{
    if (transformScale(current) > 1.01)
        return {};
    // The offsets hold the clicked point still: for x = 100, 2.5 * 100 - 150 is 100 again.
    return QTransform(2.5, 0, 0, 2.5, -1.5 * point.x(), -1.5 * point.y());
}
