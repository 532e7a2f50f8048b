// The reader screen's side of the image gallery: which list a click on an image opens, the viewer
// over the window, and "定位" back on the page.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/gallery_image_source.h"
#include "app/features/reader/gallery_image_viewer.h"
#include "app/features/reader/reader_screen.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void ReaderScreen::onImageTap(const ReaderImageTap& tap)
{
    startDetached(handleImageTap(tap), u"Reader"_s);
}

// Takes the tap by value: the coroutine outlives the onImageTap call whose reference it was
// started from.
QCoro::Task<> ReaderScreen::handleImageTap(ReaderImageTap tap)
{
    if (tap.src.isEmpty() || disposing_)
        co_return;
    if (hasSelection())
        dismissSelection();
    const bool remote = tap.src.startsWith(u"http://"_s) || tap.src.startsWith(u"https://"_s);
    UnifiedLog::behavior(u"reader_image_tap"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(currentArticle().id)},
                                                          {"remote", remote},
                                                          {"images", tap.images.size()}}});
    // Local images need both a stored body and a known article folder. Without them only an http
    // or https image can open, and it does so with an empty base folder.
    const bool hasContent = currentArticle().contentPath.has_value() && !prepared_.articleFolder.isEmpty();
    if (!hasContent && !remote)
        co_return;
    const QString baseFolder = hasContent ? prepared_.articleFolder : QString();

    ImageTapTarget target;
    // Only a reference into prepared_, which a rebuild can replace; the list is copied into target
    // before the coroutine suspends.
    const QStringList& gallery = prepared_.galleryImages;
    const auto inGallery = std::find_if(gallery.begin(), gallery.end(), [&](const QString& image) {
        return sameImageReference(image, tap.src);
    });
    // The prepared gallery wins over the page's own list. With a gallery of a, b, c and a tap on
    // b, the iterator distance gives index 1; if an image occurs twice, the first match is used.
    // An image outside the gallery is resolved from the list and index the page sent.
    if (inGallery != gallery.end())
        target = {gallery, static_cast<int>(inGallery - gallery.begin())};
    else
        target = resolveImageTapTarget(tap.images, tap.index, tap.src);

    GalleryViewerServices viewer{.toast = services_.toast,
                                 .desktop = services_.shareDesktop,
                                 .share = services_.share,
                                 .network = services_.network,
                                 .tempDir = services_.tempDir};
    QCoro::Task<std::optional<int>> showing =
        GalleryImageViewer::show(this, baseFolder, target.images, target.index, std::move(viewer));
    // target stays alive across the wait, so the returned index is read against the same list the
    // viewer was given.
    const std::optional<int> result = co_await boundTo(this, std::move(showing));
    jumpToViewedImage(target.images, target.index, result);
}

// Accepts only an index inside the list: with three images 0 to 2 jump, while -1, 3 or no result
// leave the page alone. The starting index serves the log only.
void ReaderScreen::jumpToViewedImage(const QStringList& images, int from, std::optional<int> result)
{
    if (!result || *result < 0 || *result >= images.size() || disposing_)
        return;
    UnifiedLog::behavior(u"reader_image_jump"_s,
                         {.input = nlohmann::ordered_json{
                              {"articleId", utf8(currentArticle().id)}, {"from", from}, {"to", *result}}});
    // The page is sent the image reference instead of its index, since the gallery's numbering can
    // differ from that of the page's list.
    runPageScript(
        readerScriptCall(u"scrollToImage", nlohmann::ordered_json::array({utf8(images.at(*result))})));
}
