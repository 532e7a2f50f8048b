// The reader's Markdown renderers on any bytes, since they import text from outside: no crash, no
// leak, no undefined behaviour (the sanitizers), no input that keeps them busy for long (libFuzzer's
// -timeout), the bounds kept in what they put out, and no markup in it that runs or leaves the page.

#include "app/features/reader/page/reader_markdown.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void require(bool holds, const char* what, const QString& html)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n%s\n", what, html.left(2000).toUtf8().constData());
    std::abort();
}

QString attributeValue(QStringView value)
{
    QString decoded = value.toString();
    decoded.replace(u"&quot;"_s, u"\""_s).replace(u"&#x27;"_s, u"'"_s).replace(u"&amp;"_s, u"&"_s);
    return decoded;
}

// Walks every tag of `html`: only the elements and attributes the renderers make, link and image
// targets the reader allows, quotes and lists no deeper than the bound, cells within the budget.
void checkMarkup(const QString& html)
{
    static const QSet<QString> elements = {
        u"p"_s,          u"a"_s,  u"img"_s, u"em"_s, u"strong"_s, u"code"_s,  u"pre"_s,
        u"blockquote"_s, u"ul"_s, u"ol"_s,  u"li"_s, u"h1"_s,     u"h2"_s,    u"h3"_s,
        u"h4"_s,         u"h5"_s, u"h6"_s,  u"hr"_s, u"br"_s,     u"table"_s, u"thead"_s,
        u"tbody"_s,      u"tr"_s, u"th"_s,  u"td"_s, u"del"_s,    u"input"_s};
    static const QSet<QString> attributes = {u"href"_s, u"title"_s,   u"src"_s,      u"alt"_s,   u"start"_s,
                                             u"type"_s, u"checked"_s, u"disabled"_s, u"align"_s, u"class"_s};
    const MarkdownBounds bounds;
    int depth = 0;
    qint64 cells = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        if (QStringView(html).sliced(at).startsWith(u"<!-- raw HTML omitted -->"))
            continue;
        qsizetype i = at + 1;
        const bool closing = i < html.size() && html[i] == u'/';
        if (closing)
            ++i;
        const qsizetype nameStart = i;
        while (i < html.size() && (html[i].isLetterOrNumber()))
            ++i;
        const QString name = html.sliced(nameStart, i - nameStart);
        require(elements.contains(name), "an element the renderer does not make", html);
        if (name == u"blockquote"_s || name == u"ul"_s || name == u"ol"_s) {
            depth += closing ? -1 : 1;
            require(depth <= bounds.maxNestingDepth, "quotes and lists deeper than the bound", html);
        }
        if (!closing && (name == u"td"_s || name == u"th"_s))
            require(++cells <= bounds.maxPageTableCells, "more table cells than the page's budget", html);
        while (i < html.size() && html[i] != u'>') {
            if (html[i] == u' ' || html[i] == u'/') {
                ++i;
                continue;
            }
            const qsizetype attributeStart = i;
            while (i < html.size() && html[i] != u'=' && html[i] != u' ' && html[i] != u'>' &&
                   html[i] != u'/')
                ++i;
            const QString attribute = html.sliced(attributeStart, i - attributeStart);
            require(attributes.contains(attribute), "an attribute the renderer does not write", html);
            if (i < html.size() && html[i] == u'=') {
                require(i + 1 < html.size() && html[i + 1] == u'"', "an unquoted attribute", html);
                const qsizetype valueEnd = html.indexOf(u'"', i + 2);
                require(valueEnd > 0, "an unclosed attribute", html);
                if (attribute == u"href"_s || attribute == u"src"_s)
                    require(isAllowedReaderTarget(
                                attributeValue(QStringView(html).sliced(i + 2, valueEnd - i - 2))),
                            "a target the reader does not allow", html);
                i = valueEnd + 1;
            }
        }
        require(i < html.size(), "an unclosed tag", html);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString markdown =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MarkdownCuts cuts;
    const QString page = renderReaderMarkdown(markdown, &cuts);
    checkMarkup(page);
    checkMarkup(renderNoteMarkdown(markdown));
    if (!cuts.any())
        require(markdownCutNoticeHtml(cuts).isEmpty(), "a notice without a cut", page);
    return 0;
}
