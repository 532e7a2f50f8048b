#include "app/features/reader/reader_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using ParserPtr = std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)>;
using NodePtr = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;
using IterPtr = std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)>;

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Links and images whose targets are not allowed: links lose their link (their text stays in
// place), images go. Deepest first, so no node is touched after an enclosing one was freed.
void defuseTargets(cmark_node* document)
{
    std::vector<cmark_node*> offending;
    IterPtr iter(cmark_iter_new(document), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (type != CMARK_NODE_LINK && type != CMARK_NODE_IMAGE)
            continue;
        const char* url = cmark_node_get_url(node);
        if (!isAllowedReaderTarget(QString::fromUtf8(url ? url : "")))
            offending.push_back(node);
    }
    iter.reset();
    for (auto it = offending.rbegin(); it != offending.rend(); ++it) {
        cmark_node* node = *it;
        if (cmark_node_get_type(node) == CMARK_NODE_LINK) {
            // Children that cannot stand where the link stood go with it.
            while (cmark_node* child = cmark_node_first_child(node)) {
                if (!cmark_node_insert_before(node, child))
                    break;
            }
        }
        cmark_node_free(node); // unlinks it first
    }
}

QString render(const QString& markdown, bool gfm)
{
    int options = CMARK_OPT_DEFAULT;
    ParserPtr parser(cmark_parser_new(options), &cmark_parser_free);
    if (gfm) {
        // Registration fills a process-wide list without a lock; pages are built on worker threads.
        static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
        Q_UNUSED(registered);
        for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    NodePtr document(cmark_parser_finish(parser.get()), &cmark_node_free);
    defuseTargets(document.get());
    char* html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    return result;
}

} // namespace

QString renderReaderMarkdown(const QString& markdown)
{
    return render(markdown, true);
}

QString renderNoteMarkdown(const QString& markdown)
{
    return render(markdown, false);
}

bool isAllowedReaderTarget(QStringView url)
{
    // As a browser's URL parser sees it: C0 controls and spaces around it dropped, tabs and line
    // breaks inside it removed.
    qsizetype begin = 0;
    qsizetype end = url.size();
    while (begin < end && url[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && url[end - 1].unicode() <= 0x20)
        --end;
    QString seen;
    seen.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = url[i].unicode();
        if (c != u'\t' && c != u'\n' && c != u'\r')
            seen += QChar(c);
    }
    if (seen.isEmpty())
        return true;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    if (isAsciiAlpha(seen[0])) {
        for (qsizetype i = 1; i < seen.size(); ++i) {
            const QChar c = seen[i];
            if (c == u':') {
                const QString scheme = seen.left(i).toLower();
                return scheme == u"http"_s || scheme == u"https"_s;
            }
            if (!isAsciiAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
                break;
        }
    }
    return seen[0] != u'/' && seen[0] != u'\\';
}
