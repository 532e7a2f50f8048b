/*
 * Takes one file from raw bytes to a parsed article with a decision for each of its image
 * references, or to the reason it is left out. scanImportFile runs its checks in a fixed order and
 * returns at the first that fails. It then passes each reference to planImage, which looks for a
 * folder image through ImageLookup and gets a file name from uniqueImageName. The sets of taken
 * and assigned names are made anew for each file and handed down by reference, so names are unique
 * within one article, not across articles.
 */
#include "app/features/export/batch_import/import_plan.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kScanTooLarge = u"正文超过 10MB 上限"_s;
const QString kScanNotUtf8 = u"编码不支持（仅 UTF-8）"_s;
const QString kScanEmptyFile = u"空文件"_s;
const QString kScanBinaryFile = u"疑似二进制文件"_s;
const QString kScanParseFailed = u"Markdown 解析失败"_s;

// Expects backslashes already turned into "/", as planImage does: "C:/a.png" matches, "C:a.png"
// does not.
bool isDrivePath(const QString& path)
{
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':' &&
           path[2] == u'/';
}

qint64 imageEstimate(const PlannedImage& image)
{
    switch (image.action) {
    case PlannedImageAction::copy:
        return image.node ? image.node->size : 0;
    case PlannedImageAction::download:
        return kEstimatedDownloadBytes;
    case PlannedImageAction::keep:
        break;
    }
    return 0;
}

} // namespace

bool looksBinary(QStringView text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            return true;
        // Codes 9 to 13 (tab, line feeds, carriage return) are ordinary text and are not counted.
        if (u <= 8 || (u >= 14 && u <= 31))
            ++controls;
    }
    // The 2 % test without a division: in 100 characters, 2 controls give 100 > 100, which is
    // false, and 3 give 150 > 100. Empty text gives 0 > 0 and is not binary.
    return controls * 50 > text.size();
}

QString normalizeRelative(const QString& dir, const QString& path)
{
    const QString relative = path.startsWith(u"./"_s) ? path.sliced(2) : path;
    const QString joined = dir.isEmpty() ? relative : dir + u'/' + relative;
    QStringList kept;
    // With dir "notes/trip", "../img/a.png" becomes "notes/img/a.png". A ".." with nothing left to
    // remove is dropped, so the result can't climb above the folder's root: "../../../a.png"
    // becomes "a.png".
    for (const QString& segment : joined.split(u'/')) {
        if (segment.isEmpty() || segment == u"."_s)
            continue;
        if (segment == u".."_s) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join(u'/');
}

QString importBaseName(const QString& text)
{
    QString path = text;
    path.replace(u'\\', u'/');
    const QUrl url(path);
    if (url.isValid() && !url.scheme().isEmpty())
        path = url.path();
    // Without a "/" the index is -1, so the whole text is kept. A trailing "/" gives an empty
    // name, which sanitizeImageBase later turns into "img".
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString sanitizeImageBase(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            continue;
        kept.append(c);
    }
    kept = kept.trimmed();
    // A name of dots alone would name the images folder or its parent.
    const bool onlyDots = std::all_of(kept.cbegin(), kept.cend(), [](QChar c) { return c == u'.'; });
    // all_of is true for an empty string too, so this one test covers both cases.
    return onlyDots ? u"img"_s : kept;
}

QString uniqueImageName(const QString& base, QSet<QString>& used, const QString& key)
{
    QString candidate = base;
    // `used` holds lower-case names only, so "A.png" collides with "a.png" and the two can share a
    // folder on a file system that ignores case.
    if (used.contains(candidate.toLower())) {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
        candidate = hash + u'_' + base;
        for (int n = 1; used.contains(candidate.toLower()); ++n)
            candidate = hash + u'_' + base + u'_' + QString::number(n);
    }
    used.insert(candidate.toLower());
    return candidate;
}

// The hashes store positions in index_, not pointers, so they stay valid when the lookup is
// copied. The pointers the lookups return lead into this object's own index and must not outlive
// it.
ImageLookup::ImageLookup(const ImageIndex& index)
    : index_(index)
{
    const auto& entries = index_.entries();
    for (qsizetype at = 0; at < entries.size(); ++at) {
        const ImportFileItem& image = entries[at].second;
        const QString relPath = image.relPath.toCaseFolded();
        if (!byFoldedRelPath_.contains(relPath))
            byFoldedRelPath_.insert(relPath, at);
        const QString name = image.name.toCaseFolded();
        const auto known = byFoldedName_.constFind(name);
        // The smallest relPath wins whatever the index order: "a/x.png" is chosen over "b/X.png".
        if (known == byFoldedName_.cend() || image.relPath < entries[*known].second.relPath)
            byFoldedName_.insert(name, at);
    }
}

const ImportFileItem* ImageLookup::byRelPath(const QString& relPath) const
{
    const auto at = byFoldedRelPath_.constFind(relPath.toCaseFolded());
    return at == byFoldedRelPath_.cend() ? nullptr : &index_.entries()[*at].second;
}

const ImportFileItem* ImageLookup::byBaseName(const QString& base) const
{
    if (const ImportFileItem* named = index_.find(u"name:"_s + base.toLower()))
        return named;
    // Case folding matches more than toLower() does: "ς" and "σ" stay different in lower case but
    // fold to the same letter.
    const auto at = byFoldedName_.constFind(base.toCaseFolded());
    return at == byFoldedName_.cend() ? nullptr : &index_.entries()[*at].second;
}

PlannedImage planImage(const QString& dir, const ImageLookup& images, ImportFileMode mode,
                       const ImportImageRef& ref, QSet<QString>& used, QHash<QString, QString>& assigned)
{
    QString target = ref.target;
    target.replace(u'\\', u'/');
    if (ref.isRemote()) {
        const QString key = u"remote:"_s + target;
        // A URL met before keeps its name. Calling uniqueImageName again would find that name
        // taken and give out a second one.
        auto named = assigned.constFind(key);
        if (named == assigned.cend())
            named = assigned.insert(key,
                                    uniqueImageName(sanitizeImageBase(importBaseName(target)), used, target));
        return PlannedImage{ref, PlannedImageAction::download, std::nullopt, *named};
    }
    // Absolute and drive paths are never looked up, and picked files have no folder to search, so
    // these references fall through to `keep`.
    if (!target.startsWith(u'/') && !isDrivePath(target) && mode == ImportFileMode::folder) {
        const QString relPath = normalizeRelative(dir, target);
        const QString lookupText =
            ref.kind == ImportImageRefKind::wikiLink ? normalizeRelative(QString(), target) : target;
        // The exact place is tried first, then the bare file name anywhere in the folder. From
        // "notes", "a.png" misses at "notes/a.png" but still finds "assets/a.png".
        const ImportFileItem* image = images.byRelPath(relPath);
        if (!image)
            image = images.byBaseName(importBaseName(lookupText));
        if (image) {
            // Keyed by the image found, not by the reference's text, so "a.png" and "./a.png"
            // share one name, while two different images called "a.png" get two.
            const QString key = u"local:"_s + image->relPath;
            auto named = assigned.constFind(key);
            if (named == assigned.cend())
                named = assigned.insert(key, uniqueImageName(sanitizeImageBase(importBaseName(image->name)),
                                                             used, image->relPath));
            return PlannedImage{ref, PlannedImageAction::copy, image->node, *named};
        }
    }
    return PlannedImage{ref, PlannedImageAction::keep, std::nullopt, std::nullopt};
}

ScannedImportFile scanImportFile(const QByteArray& bytes, const QString& name, const QString& dir,
                                 const ImageLookup& images, ImportFileMode mode)
{
    ScannedImportFile scanned;
    // Measured on the raw bytes before decoding; a file of exactly the limit passes.
    if (bytes.size() > kMaxImportFileBytes) {
        scanned.invalidReason = kScanTooLarge;
        return scanned;
    }
    // Stateless: a sequence cut off at the end is an error, not a state kept for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        scanned.invalidReason = kScanNotUtf8;
        return scanned;
    }
    // The byte order mark is not white space to trimmed(), so it must go first for a file holding
    // only the mark to count as empty.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.trimmed().isEmpty()) {
        scanned.invalidReason = kScanEmptyFile;
        return scanned;
    }
    if (looksBinary(text)) {
        scanned.invalidReason = kScanBinaryFile;
        return scanned;
    }
    try {
        scanned.parsed = parseMarkdownFile(text, name);
    } catch (const std::exception& e) {
        // A parser exception becomes a result here, so the caller sees a left-out file. `parsed`
        // and `images` keep their defaults.
        scanned.parseError = QString::fromUtf8(e.what());
        scanned.invalidReason = kScanParseFailed;
        return scanned;
    }
    QSet<QString> used;
    QHash<QString, QString> assigned;
    scanned.images.reserve(scanned.parsed.imageRefs.size());
    for (const ImportImageRef& ref : std::as_const(scanned.parsed.imageRefs)) {
        scanned.images.append(planImage(dir, images, mode, ref, used, assigned));
        // Added per reference, so an image referenced twice counts twice in the estimate.
        scanned.imageBytes += imageEstimate(scanned.images.constLast());
    }
    return scanned;
}
