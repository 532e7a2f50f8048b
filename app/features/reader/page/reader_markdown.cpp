#include "app/features/reader/page/reader_markdown.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringList>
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

// The parser reads NUL as U+FFFD, and a node's literal ends at NUL.
QByteArray asLiteral(QByteArray text)
{
    return text.replace('\0', QByteArrayLiteral("\xEF\xBF\xBD"));
}

// The tables the bounds took out come back as code blocks holding their source lines: in place of
// the paragraph their placeholder became, or inside the code block it fell into.
void restoreCutTables(cmark_node* document, const QList<BoundedMarkdown::CutTable>& tables)
{
    if (tables.isEmpty())
        return;
    QHash<QByteArray, QByteArray> sources;
    for (const BoundedMarkdown::CutTable& table : tables)
        sources.insert(table.placeholder, table.source);
    // Every placeholder is this prefix, a number and "e".
    const QByteArray& first = tables.first().placeholder;
    const QByteArray prefix = first.left(first.lastIndexOf('t') + 1);

    std::vector<cmark_node*> paragraphs;
    std::vector<cmark_node*> codeBlocks;
    IterPtr iter(cmark_iter_new(document), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_CODE_BLOCK))
            continue;
        if (type == CMARK_NODE_CODE_BLOCK) {
            if (QByteArrayView(cmark_node_get_literal(node)).contains(prefix))
                codeBlocks.push_back(node);
            continue;
        }
        cmark_node* only = cmark_node_first_child(node);
        if (only && only == cmark_node_last_child(node) && cmark_node_get_type(only) == CMARK_NODE_TEXT &&
            sources.contains(QByteArray(cmark_node_get_literal(only))))
            paragraphs.push_back(node);
    }
    iter.reset();

    for (cmark_node* paragraph : paragraphs) {
        const QByteArray source = sources.value(cmark_node_get_literal(cmark_node_first_child(paragraph)));
        cmark_node* code = cmark_node_new(CMARK_NODE_CODE_BLOCK);
        cmark_node_set_literal(code, asLiteral(source + '\n').constData());
        cmark_node_insert_before(paragraph, code);
        cmark_node_free(paragraph);
    }
    for (cmark_node* code : codeBlocks) {
        const QByteArray text(cmark_node_get_literal(code));
        QByteArray restored;
        qsizetype copied = 0;
        for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, copied)) {
            const qsizetype end = text.indexOf('e', at + prefix.size());
            if (end < 0)
                break;
            const auto found = sources.constFind(text.sliced(at, end + 1 - at));
            restored += QByteArrayView(text).sliced(copied, at - copied);
            restored += found != sources.cend() ? *found : text.sliced(at, end + 1 - at);
            copied = end + 1;
        }
        restored += QByteArrayView(text).sliced(copied);
        cmark_node_set_literal(code, asLiteral(restored).constData());
    }
}

QString render(const QString& markdown, bool gfm, MarkdownCuts* cuts)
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
    const BoundedMarkdown bounded = boundMarkdown(markdown.toUtf8(), gfm);
    if (cuts)
        *cuts = bounded.cuts;
    cmark_parser_feed(parser.get(), bounded.markdown.constData(), size_t(bounded.markdown.size()));
    NodePtr document(cmark_parser_finish(parser.get()), &cmark_node_free);
    restoreCutTables(document.get(), bounded.cutTables);
    defuseTargets(document.get());
    char* html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    return result;
}

} // namespace

QString renderReaderMarkdown(const QString& markdown, MarkdownCuts* cuts)
{
    return render(markdown, true, cuts);
}

QString renderNoteMarkdown(const QString& markdown)
{
    return render(markdown, false, nullptr);
}

QString markdownCutNoticeHtml(const MarkdownCuts& cuts)
{
    QStringList parts;
    if (cuts.tables)
        parts.append(u"过大的表格"_s);
    if (cuts.nesting)
        parts.append(u"层级过深的引用或列表"_s);
    if (cuts.images)
        parts.append(u"过于密集的图片"_s);
    if (parts.isEmpty())
        return {};
    return u"<p class=\"reader-cut-notice\" data-orlo-ui>为了流畅阅读，本文中"_s + parts.join(u'、') +
           u"已按纯文本显示。</p>\n"_s;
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
