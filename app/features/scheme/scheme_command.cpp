/*
 * Turns a link into one SchemeCommand, chosen by the URI's host and filled from its query, and
 * builds the article links that the same parser reads back.
 */
#include "app/features/scheme/scheme_command.h"

#include "app/features/library/parse_service.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

QString queryValue(const QUrlQuery& query, const QString& key)
{
    // A missing key gives an empty string, so callers cannot tell it from an empty value.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

SchemeCommand parseSchemeCommand(const QUrl& uri)
{
    const QString word = uri.host();
    const QUrlQuery query(uri);

    if (word == u"add"_s) {
        const QString raw = queryValue(query, u"url"_s).trimmed();
        // A blank url asks for the empty add sheet, while text without a URL in it is unsupported.
        if (raw.isEmpty())
            return SchemeAddSheet{};
        const std::optional<QString> url = ParseService::extractUrl(raw);
        if (!url)
            return SchemeUnsupported{u"add"_s};
        return SchemeAdd{*url, queryValue(query, u"open"_s) == u"1"_s};
    }
    if (word == u"article"_s) {
        const QString id = queryValue(query, u"id"_s).trimmed();
        const QString url = queryValue(query, u"url"_s).trimmed();
        if (id.isEmpty() && url.isEmpty())
            return SchemeUnsupported{u"article"_s};
        return SchemeArticle{id, url.isEmpty() ? std::nullopt : std::optional<QString>(url)};
    }
    if (word == u"search"_s)
        return SchemeSearch{queryValue(query, u"keyword"_s).trimmed()};
    if (word == u"home"_s)
        return SchemeHome{};
    if (word.isEmpty())
        return SchemeUnsupported{};
    return SchemeUnsupported{word};
}

QString buildArticleSchemeLink(const QString& id)
{
    // Encoding keeps an id from breaking the query: "a&b" becomes "a%26b", which queryValue()
    // decodes again.
    return u"lumora://article?id="_s + QString::fromUtf8(QUrl::toPercentEncoding(id));
}

QString buildArticleSchemeMarkdownLink(const QString& title, const QString& id)
{
    // "\r\n" comes first so that it becomes one blank, not two.
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QString text = title;
    text.replace(u'[', u'［').replace(u']', u'］').replace(lineBreak, u" "_s);
    return u"["_s + text.trimmed() + u"]("_s + buildArticleSchemeLink(id) + u")"_s;
}
