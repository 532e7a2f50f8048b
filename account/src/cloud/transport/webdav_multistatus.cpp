#include "account/src/cloud/transport/webdav_multistatus.h"

#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// One element of the document: its local name, its own text and its children.
struct DavNode {
    QString localName;
    QString text;
    QList<DavNode> children;

    // All descendant text joined.
    QString allText() const
    {
        QString joined = text;
        for (const DavNode& child : children)
            joined += child.allText();
        return joined;
    }

    void collect(const QString& name, QList<const DavNode*>& found) const
    {
        for (const DavNode& child : children) {
            if (child.localName == name)
                found.append(&child);
            child.collect(name, found);
        }
    }

    // Every descendant named `name`, in document order.
    QList<const DavNode*> descendants(const QString& name) const
    {
        QList<const DavNode*> found;
        collect(name, found);
        return found;
    }

    // The text of the first direct child named `name`, else of the first such descendant.
    QString textOf(const QString& name) const
    {
        for (const DavNode& child : children) {
            if (child.localName == name)
                return child.allText();
        }
        const QList<const DavNode*> found = descendants(name);
        return found.isEmpty() ? QString() : found.first()->allText();
    }
};

// The document as a tree under a nameless root; nullopt when it is not well-formed XML.
std::optional<DavNode> parseDavDocument(const QByteArray& body)
{
    DavNode root;
    QList<DavNode*> open{&root};
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open.last()->children.append(DavNode{reader.name().toString(), {}, {}});
            open.append(&open.last()->children.last());
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            open.last()->text += reader.text();
            break;
        default:
            break;
        }
    }
    // Empty text is a document without entries, as an absent body is.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return std::nullopt;
    if (reader.hasError() && !body.trimmed().isEmpty())
        return std::nullopt;
    return root;
}

// The path of the URI in an href, still percent-encoded.
QString encodedDavHrefPath(const QString& href)
{
    return QUrl(href.trimmed()).path(QUrl::FullyEncoded);
}

QString davDecoded(const QString& encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

bool sameDavPath(const QString& a, const QString& b)
{
    return a == b || a.endsWith(b) || b.endsWith(a);
}

// The prop of the first propstat whose status line reads " 200 ".
const DavNode* davOkProp(const DavNode& response)
{
    for (const DavNode* propstat : response.descendants(u"propstat"_s)) {
        if (!propstat->textOf(u"status"_s).contains(u" 200 "_s))
            continue;
        const QList<const DavNode*> props = propstat->descendants(u"prop"_s);
        return props.isEmpty() ? nullptr : props.first();
    }
    return nullptr;
}

std::optional<QDateTime> readHttpDateWithFormat(const QString& text, const QString& format)
{
    QDateTime time = QLocale::c().toDateTime(text, format);
    if (!time.isValid())
        return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time;
}

} // namespace

DavListingRead readDavListing(const QByteArray& body, const QString& folderPath)
{
    const std::optional<DavNode> document = parseDavDocument(body);
    if (!document || document->children.isEmpty())
        return DavListingRead{};
    // Any other XML (a page in XHTML, a portal's or a proxy's answer) lists nothing: it is not
    // the server speaking WebDAV, and reading it as a folder without files would empty the library.
    if (document->children.size() != 1 || document->children.first().localName != u"multistatus"_s)
        return DavListingRead{.kind = DavListingRead::Kind::OtherDocument};
    QList<CloudFile> files;
    for (const DavNode* response : document->descendants(u"response"_s)) {
        const QString hrefPath = encodedDavHrefPath(response->textOf(u"href"_s));
        if (sameDavPath(davDecoded(hrefPath), folderPath))
            continue;
        const QList<QString> segments = hrefPath.split(u'/', Qt::SkipEmptyParts);
        const DavNode* prop = davOkProp(*response);
        if (segments.isEmpty() || prop == nullptr)
            continue;
        files.append(CloudFile{davDecoded(segments.last()), readHttpDate(prop->textOf(u"getlastmodified"_s)),
                               normalizedEtag(prop->textOf(u"getetag"_s))});
    }
    return DavListingRead{.kind = DavListingRead::Kind::Listing, .files = std::move(files)};
}

std::optional<QDateTime> readHttpDate(const QString& text)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return std::nullopt;
    const QDateTime iso = QDateTime::fromString(simplified, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    // The weekday is dropped: it only repeats the date (and would not match a two-digit year's
    // century as read).
    const QString dated = simplified.section(u' ', 1);
    if (auto rfc1123 = readHttpDateWithFormat(dated, u"dd MMM yyyy HH:mm:ss 'GMT'"_s))
        return rfc1123;
    if (auto rfc850 = readHttpDateWithFormat(dated, u"dd-MMM-yy HH:mm:ss 'GMT'"_s)) {
        // Two-digit years count from 1970 on.
        if (rfc850->date().year() < 1970)
            rfc850 = rfc850->addYears(100);
        return rfc850;
    }
    return readHttpDateWithFormat(dated, u"MMM d HH:mm:ss yyyy"_s);
}
