/*
 * Builds the article's header as one HTML string. The title, source, author, date and translate
 * entry are escaped one by one and then joined with fixed markup, so markup is never escaped and
 * article text never goes in raw. Separators are added only next to parts that are present.
 */
#include "app/features/reader/page/byline_html.h"

#include "app/features/library/publish_date.h"
#include "app/features/reader/page/html_escape.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kSeparator = u" · "_s;

QString sourceLabel(const Article& article)
{
    if (article.source == ArticleSource::Generic && !article.url.isEmpty()) {
        const QString host = QUrl(article.url).host();
        if (!host.isEmpty())
            return host;
    }
    return article.source.label();
}

} // namespace

QString buildBylineHtml(const Article& article, const QString& displayTitle,
                        const std::optional<QString>& translateEntry)
{
    const QString trimmedTitle = displayTitle.trimmed();
    // The trimmed display title is used when anything is left of it; the article's own title is
    // taken as stored, without trimming.
    const QString title = trimmedTitle.isEmpty() ? article.title : trimmedTitle;

    QString lead = escapeHtmlText(sourceLabel(article));
    const QString author = article.author.trimmed();
    if (!author.isEmpty())
        lead += kSeparator + escapeHtmlText(author);

    QString sub = escapeHtmlText(publishDateText(article.publishedAt.value_or(QString())));
    // The separator sits inside the date's span, and only when there is a date, so an undated
    // article does not end in a dangling " · ".
    if (!lead.isEmpty() && !sub.isEmpty())
        sub.prepend(kSeparator);

    QString translatePart;
    // An entry of spaces alone counts as none, so no empty button appears.
    if (translateEntry && !translateEntry->trimmed().isEmpty()) {
        translatePart = u"<span class=\"byline-sep\"> · </span><span class=\"byline-translate-btn\" "
                        u"id=\"orlo-byline-translate-btn\" role=\"button\">"_s +
                        escapeHtmlText(*translateEntry) + u"</span>"_s;
    }

    return u"<header id=\"article-header\"><h1 class=\"byline-title\">"_s + escapeHtmlText(title) +
           u"</h1><p class=\"byline-meta\"><span class=\"byline-lead\">"_s + lead +
           u"</span><span class=\"byline-sub\">"_s + sub +
           u"</span></p><p class=\"byline-meta byline-actions\">"_s
           u"<span class=\"byline-ai-btn\" id=\"orlo-byline-ai-btn\" role=\"button\">AI导读</span>"_s +
           translatePart + u"</p></header>"_s;
}
