#pragma once

#include "account/src/network/http_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

using DataDirResolver = std::function<QCoro::Task<QString>()>;

// Markdown whose remote images were brought home, and how far that went: 0 when it referred to
// no remote image, 1 when every reference now points at a local file, 2 when one or more are
// still remote. The code is the index of ImageStatus.
struct LocalizedMarkdown {
    QString markdown;
    int imageStatus = 0;

    bool operator==(const LocalizedMarkdown&) const = default;
};

// Limits of one image download.
struct ImageDownloadLimits {
    // For the whole request, body included.
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // A larger image is not fetched; its reference stays remote.
    qint64 maxBytes = 30 * 1024 * 1024;
};

// Downloads the remote images of an article's Markdown into its "images" folder, three at a
// time, as numbered files ("01.jpg", "02.png", …, "100.gif") that never reuse a number a file of
// the article already holds, and rewrites the references to "images/<file>". A failed download
// keeps its remote reference. Used from the UI thread; files are written off it.
class ImageLocalizer {
public:
    // `network` must outlive the localizer.
    ImageLocalizer(QNetworkAccessManager& network, DataDirResolver dataDirResolver,
                   ImageDownloadLimits limits = {});

    // Fails only when the data directory or the images folder is not available (or the id cannot
    // name a folder); a failed download is no failure. `reservedNames` are file names already in
    // the images folder: their numeric stems are not given out again.
    [[nodiscard]] QCoro::Task<LocalizedMarkdown> localize(QString articleId, QString markdown,
                                                          QSet<QString> reservedNames = {});

    struct FetchedImage {
        QByteArray bytes;
        // By extensionOf, without the dot.
        QString extension;
    };
    // One GET of an image with headersFor, within `limits`; throws (technical text, for the log) on
    // a bad URL, a time-out, an oversized or empty body and any status but 200.
    [[nodiscard]] static QCoro::Task<FetchedImage> fetch(QNetworkAccessManager& network, QString url,
                                                         ImageDownloadLimits limits);

    // A desktop browser's user agent, and Weibo's referer for its image CDN.
    static HttpHeaders headersFor(const QString& url);
    // "jpg", "png", "gif" or "webp": from the content type, else from the URL's path, else "jpg".
    static QString extensionOf(const std::optional<QString>& contentType, const QString& url);
    static bool hasRemoteImages(const QString& markdown);
    static bool hasLocalImages(const QString& markdown);

private:
    struct Run;
    QCoro::Task<> worker(std::shared_ptr<Run> run);
    // The file name written; throws with the reason of a failed download.
    QCoro::Task<QString> download(std::shared_ptr<Run> run, QString url, int number);

    QNetworkAccessManager& network_;
    DataDirResolver dataDirResolver_;
    ImageDownloadLimits limits_;
};
