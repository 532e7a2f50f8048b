#pragma once

#include "account/src/cloud/transport/cloud_backend.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Readers of a WebDAV server's multistatus replies. Elements are matched by local name, so any
// namespace prefix ("D:", "d:", none) reads alike.

// What the body of a listing turned out to be.
struct DavListingRead {
    enum class Kind {
        // A multistatus document: `files` holds its entries.
        Listing,
        // Not well-formed XML.
        NotXml,
        // Well-formed XML whose root is no multistatus (a page or an answer of something else).
        OtherDocument,
    };
    Kind kind = Kind::NotXml;
    QList<CloudFile> files = {};
};

// The files of a depth-1 listing of `folderPath` (the percent-decoded request path, ending in
// "/"), in document order: the folder's own entry and entries without a "200" propstat are left
// out. Only a document whose root is a multistatus is a listing; empty text is none either.
DavListingRead readDavListing(const QByteArray& body, const QString& folderPath);

// A date of an HTTP header or property: ISO 8601, RFC 1123, RFC 850 or asctime; nullopt when
// none of them reads it.
std::optional<QDateTime> readHttpDate(const QString& text);
