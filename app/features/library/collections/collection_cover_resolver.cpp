/*
 * Decides which image stands for a collection and lists the images to choose from. coverOf first
 * puts the stored choice through resolveStored, then falls back to the members' own images from
 * localImagesOf, which also feeds candidates. Paths are checked by isInsideArticles, first as text
 * and then by where links really lead. The canonical articles folder is taken once at
 * construction, so an object made before that folder exists refuses paths that later appear in it.
 */
#include "app/features/library/collections/collection_cover_resolver.h"

#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/collections/collection_cover_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isWebAddress(const QString& value)
{
    return value.startsWith(u"http"_s);
}

} // namespace

CollectionCoverResolver::CollectionCoverResolver(const QString& dataDir)
    : dataDir_(dataDir)
    , articlesDir_(QDir::cleanPath(dataDir + u'/' + AppStoragePaths::kArticlesFolderName))
    , canonicalArticlesDir_(QFileInfo(articlesDir_).canonicalFilePath())
{}

bool CollectionCoverResolver::isInsideArticles(const QString& path) const
{
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(articlesDir_))
        return false;
    const QString clean = QDir::cleanPath(path);
    // Cleaning has already folded ".." away, and the added slash keeps out siblings: with
    // "/d/articles", both "/d/articles-old/x.png" and the folder itself fail.
    if (!clean.startsWith(articlesDir_ + u'/'))
        return false;
    // A link on the way may lead elsewhere: the nearest part that exists must resolve inside too.
    QString probe = clean;
    // Climbs one segment at a time. For "/d/articles/a1/images/x.png" with only a1 on disk, x.png
    // and images are skipped and a1 decides.
    while (probe.size() > articlesDir_.size()) {
        const QFileInfo info(probe);
        // A dangling link does not count as existing, hence the second test; its canonical path is
        // empty, so it is refused and not climbed past.
        if (info.exists() || info.isSymLink()) {
            const QString resolved = info.canonicalFilePath();
            return !resolved.isEmpty() && !canonicalArticlesDir_.isEmpty() &&
                   resolved.startsWith(canonicalArticlesDir_ + u'/');
        }
        probe.truncate(probe.lastIndexOf(u'/'));
    }
    // Nothing below the articles folder exists yet, so there is no link to follow and the text
    // check is enough.
    return true;
}

std::optional<QString> CollectionCoverResolver::resolveStored(const std::optional<QString>& value) const
{
    if (!value || value->isEmpty())
        return std::nullopt;
    if (*value == CollectionCoverCodec::kNoCover)
        return CollectionCoverCodec::kNoCover;
    if (isWebAddress(*value))
        return std::nullopt;
    if (!value->startsWith(u'/')) {
        if (CollectionCoverCodec::hasParentSegment(*value))
            return std::nullopt;
        const QString path = articlesDir_ + u'/' + *value;
        return isInsideArticles(path) ? std::optional(path) : std::nullopt;
    }
    const bool inside = isInsideArticles(*value);
    if (inside && QFileInfo(*value).isFile())
        return *value;
    // A path of another installation: this installation's copy, when there is one.
    const std::optional<QString> portable = CollectionCoverCodec::toPortable(*value);
    // "/old/articles/a1/images/x.png" gives "a1/images/x.png" and is looked up here. A path
    // without the marker comes back absolute and is not rebased.
    if (portable && *portable != *value && !portable->startsWith(u'/')) {
        const QString rebased = articlesDir_ + u'/' + *portable;
        if (isInsideArticles(rebased) && QFileInfo(rebased).isFile())
            return rebased;
    }
    // A missing file inside the folder is still returned, so callers must test for existence as
    // coverOf does.
    return inside ? std::optional(*value) : std::nullopt;
}

std::optional<QString> CollectionCoverResolver::coverOf(const std::optional<QString>& stored,
                                                        const QList<Article>& members) const
{
    const std::optional<QString> chosen = resolveStored(stored);
    // An empty optional is unequal to kNoCover, so having no stored choice goes on to the
    // automatic cover.
    if (chosen == CollectionCoverCodec::kNoCover)
        return std::nullopt;
    if (chosen && QFileInfo(*chosen).isFile())
        return chosen;
    for (const Article& member : members) {
        const QStringList images = localImagesOf(member);
        if (!images.isEmpty())
            return images.front();
    }
    return std::nullopt;
}

QStringList CollectionCoverResolver::localImagesOf(const Article& article) const
{
    QStringList paths;
    if (const std::optional<QString> folder = AppStoragePaths::articleDirectory(dataDir_, article.id)) {
        const QString imagesDir = *folder + u'/' + AppStoragePaths::kImagesFolderName;
        if (imagesFolderUsable(*folder, imagesDir)) {
            QStringList names = QDir(imagesDir).entryList(
                QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
            // The listing is unsorted and its order depends on the file system. Sorting keeps the
            // first image, which coverOf takes as the automatic cover, the same from run to run.
            std::sort(names.begin(), names.end());
            for (const QString& name : names)
                paths.append(imagesDir + u'/' + name);
        }
    }
    // Added last, so the article's own cover comes first only when its images folder gives
    // nothing.
    const std::optional<QString>& cover = article.coverImage;
    if (cover && !cover->isEmpty() && !isWebAddress(*cover) && !paths.contains(*cover) &&
        isInsideArticles(*cover))
        paths.append(*cover);
    return paths;
}

bool CollectionCoverResolver::imagesFolderUsable(const QString& folder, const QString& imagesDir) const
{
    const QFileInfo images(imagesDir);
    // Most articles have no images folder: one look, nothing to list.
    if (!images.exists() && !images.isSymLink())
        return false;
    // The article's folder and its images folder, both no links, lie where their names say: inside
    // the articles folder. Only a link on the way needs resolving.
    if (!images.isSymLink() && !QFileInfo(folder).isSymLink() && !canonicalArticlesDir_.isEmpty() &&
        QDir::isAbsolutePath(articlesDir_))
        return true;
    // A link on the way or an articles folder without a canonical path needs the full check.
    return isInsideArticles(imagesDir);
}

QStringList CollectionCoverResolver::candidates(const QList<Article>& members) const
{
    QStringList paths;
    QSet<QString> seen;
    for (const Article& member : members) {
        for (const QString& path : localImagesOf(member)) {
            if (!seen.contains(path)) {
                seen.insert(path);
                paths.append(path);
            }
        }
    }
    return paths;
}
