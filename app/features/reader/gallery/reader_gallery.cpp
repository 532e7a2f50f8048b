// The reader's image gallery: the list a click on an image opens, the viewer over the window, and
// "定位" back on the page.

#include "app/features/reader/gallery/reader_gallery.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/gallery/gallery_image_source.h"
#include "app/features/reader/gallery/gallery_image_viewer.h"
#include "app/features/reader/reader_host.h"

using namespace Qt::StringLiterals;

// The host is kept by reference and read again at each use, so it must outlive this object.
ReaderGallery::ReaderGallery(ReaderHost& host)
    : host_(host)
{}

QCoro::Task<> ReaderGallery::handleImageTap(ReaderImageTap tap)
{
    // A tap without a source, or one that arrives while the reader closes, ends here before
    // anything is logged.
    if (tap.src.isEmpty() || host_.closing())
        co_return;
    if (host_.hasSelection())
        host_.dismissSelection();
    const Article& article = host_.currentArticle();
    const PreparedArticlePage& prepared = host_.preparedPage();
    const bool remote = tap.src.startsWith(u"http://"_s) || tap.src.startsWith(u"https://"_s);
    UnifiedLog::behavior(u"reader_image_tap"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(article.id)},
                                                          {"remote", remote},
                                                          {"images", tap.images.size()}}});
    // Local images need a folder to be found in. Without one a local image stops below, after the
    // tap is logged, while a remote one goes on with an empty base folder.
    const bool hasContent = article.contentPath.has_value() && !prepared.articleFolder.isEmpty();
    if (!hasContent && !remote)
        co_return;
    const QString baseFolder = hasContent ? prepared.articleFolder : QString();

    ImageTapTarget target;
    const QStringList& gallery = prepared.galleryImages;
    // References are matched with sameImageReference, not as plain strings. A match at the second
    // entry gives index 1 and opens the whole gallery there; otherwise the tap's own list decides.
    const auto inGallery = std::find_if(gallery.begin(), gallery.end(), [&](const QString& image) {
        return sameImageReference(image, tap.src);
    });
    if (inGallery != gallery.end())
        target = {gallery, static_cast<int>(inGallery - gallery.begin())};
    else
        target = resolveImageTapTarget(tap.images, tap.index, tap.src);

    const ReaderScreenServices& services = host_.services();
    GalleryViewerServices viewer{.toast = services.toast,
                                 .desktop = services.shareDesktop,
                                 .share = services.share,
                                 .network = services.network,
                                 .tempDir = services.tempDir};
    QCoro::Task<std::optional<int>> showing = GalleryImageViewer::show(
        &host_.hostWidget(), baseFolder, target.images, target.index, std::move(viewer));
    // `target` lives in the coroutine's frame, so the list and the start index are still there
    // after the wait.
    const std::optional<int> result = co_await boundTo(this, std::move(showing));
    jumpToViewedImage(target.images, target.index, result);
}

void ReaderGallery::jumpToViewedImage(const QStringList& images, int from, std::optional<int> result)
{
    // The result counts in the list the viewer was given: for 3 images only 0 to 2 pass. No result
    // leaves the page where it is.
    if (!result || *result < 0 || *result >= images.size() || host_.closing())
        return;
    UnifiedLog::behavior(u"reader_image_jump"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.currentArticle().id)},
                                                          {"from", from},
                                                          {"to", *result}}});
    // The page gets the image's reference, not its index, since the index belongs to the viewer's
    // list.
    host_.runPageScript(
        readerScriptCall(u"scrollToImage", nlohmann::ordered_json::array({utf8(images.at(*result))})));
}
