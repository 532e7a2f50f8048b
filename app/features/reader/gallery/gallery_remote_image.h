#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// A remote image as its host sent it.
struct RemoteImageBytes {
    QByteArray bytes;
    std::optional<QString> contentType;
};

// GETs `url` with the library's image headers. Only status 200 with a body within `timeout` and
// 30 MB counts; anything else (a failure, a time-out, an empty or too large answer) gives none,
// with the reason in the log.
[[nodiscard]] QCoro::Task<std::optional<RemoteImageBytes>>
fetchRemoteImage(QNetworkAccessManager& network, QString url,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The image as a file: `<tempDir>/reader_images/<hash of the URL>.<ext>` (written again each time);
// none when it could not be fetched or written.
[[nodiscard]] QCoro::Task<std::optional<QString>>
materializeRemoteImage(QNetworkAccessManager& network, QString url, QString tempDir,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15));
