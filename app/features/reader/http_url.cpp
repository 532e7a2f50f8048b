/*
 * Trims and parses the text tolerantly, then lets only a valid http or https URL through; empty
 * text gives nothing.
 */
#include "app/features/reader/http_url.h"

using namespace Qt::StringLiterals;

std::optional<QUrl> tryParseHttpUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    // QUrl keeps schemes in lower case.
    const QString scheme = url.scheme();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return std::nullopt;
    return url;
}
