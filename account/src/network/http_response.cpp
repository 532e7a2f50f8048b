/*
 * Chooses by content type whether a reply body is parsed as JSON or read as text.
 */
#include "account/src/network/http_response.h"

using namespace Qt::StringLiterals;

bool isJsonContentType(const QString& contentType)
{
    // Parameters and case are dropped: "Application/JSON; charset=utf-8" compares as
    // "application/json".
    const QString mediaType = contentType.section(u';', 0, 0).trimmed().toLower();
    if (mediaType == u"application/json"_s || mediaType == u"text/json"_s)
        return true;
    const qsizetype slash = mediaType.indexOf(u'/');
    return slash > 0 && mediaType.mid(slash + 1).endsWith(u"+json"_s);
}

HttpBody decodeBody(const QString& contentType, const QByteArray& bytes)
{
    if (!isJsonContentType(contentType))
        return QString::fromUtf8(bytes);
    // The parser throws on blank input, so a JSON reply without content becomes null here.
    if (bytes.trimmed().isEmpty())
        return Json();
    return Json::parse(bytes.cbegin(), bytes.cend());
}
