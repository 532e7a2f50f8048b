#pragma once

#include "account/src/cloud/transport/cloud_backend.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Readers of a WebDAV server's multistatus replies. Elements are matched by local name, so any
// namespace prefix ("D:", "d:", none) reads alike.

// The files of a depth-1 listing of `folderPath` (the percent-decoded request path, ending in
// "/"), in document order: the folder's own entry and entries without a "200" propstat are left
// out. Empty text reads as a document without entries; nullopt when the body is not XML.
std::optional<QList<CloudFile>> readDavListing(const QByteArray& body, const QString& folderPath);

// A date of an HTTP header or property: ISO 8601, RFC 1123, RFC 850 or asctime; nullopt when
// none of them reads it.
std::optional<QDateTime> readHttpDate(const QString& text);
