#pragma once

#include "app/features/reader/reader_page_messages.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

class ReaderHost;

// The reader's image gallery: which list a click on an image of the page opens, the viewer over
// the window, and "定位" back on the page.
class ReaderGallery final : public QObject {
    Q_OBJECT
public:
    explicit ReaderGallery(ReaderHost& host);

    // A click on an image of the page: the viewer over the leading gallery when the image is one
    // of it, else over the page's images (or the image alone); "定位" scrolls the page to the image.
    [[nodiscard]] QCoro::Task<> handleImageTap(ReaderImageTap tap);

private:
    void jumpToViewedImage(const QStringList& images, int from, std::optional<int> result);

    ReaderHost& host_;
};
