/*
 * Recognises Zhihu links and turns a loaded Zhihu page into an article. The probe script runs in
 * the page and answers a JSON string; once its status is "ready", that object goes to
 * assembleZhihuNote, which converts the HTML content to Markdown and adds title, author, time and
 * votes. The conversion parses with Gumbo and walks the tree recursively: each element returns its
 * own Markdown, padded with generous blank lines that are thinned out once at the end.
 * zhihuClipSite ties these parts into one site configuration.
 */
#include "app/features/inbox/clip/zhihu_clip_site.h"

#include "account/src/log/unified_log.h"
#include "app/features/inbox/clip/clip_site_config.h"
#include "app/features/library/site_hosts.h"

#include <QRegularExpression>
#include <QUrl>
#include <gumbo.h>
#include <memory>

using namespace Qt::StringLiterals;

// Reads the JSON state embedded in the page instead of the rendered article. Sign-in and error
// pages are told apart first, by path and title. An answer named in the path wins, then the first
// answer in the state, then the article named by "p/" and digits. An entry with empty content is
// passed over, and whatever is not there yet, does not parse or throws is answered as "loading".
// The keys of the "ready" object must match those assembleZhihuNote reads.
const QString kZhihuProbeScript = uR"js((function () {
  function answer(o) { return JSON.stringify(o); }
  try {
    var path = location.pathname;
    var title = String(document.title || '');
    if (path.indexOf('/signin') === 0 || path.indexOf('/signup') === 0 || title.indexOf('安全验证') >= 0)
      return answer({status: 'login_wall'});
    if (title.indexOf('请求异常') >= 0) return answer({status: 'unavailable', hint: title});
    var element = document.getElementById('js-initialData');
    if (!element)
      return answer(title.indexOf('404') >= 0 ? {status: 'unavailable', hint: '404'} : {status: 'loading'});
    var data;
    try { data = JSON.parse(element.textContent); } catch (e) { return answer({status: 'loading'}); }
    var entities = (data && data.entities) || (data && data.initialState && data.initialState.entities) || {};
    var questions = entities.questions || {};
    var answers = entities.answers || {};
    var articles = entities.articles || {};
    function firstOf(map) { var keys = Object.keys(map); return keys.length ? map[keys[0]] : null; }
    function fromAnswer(a) {
      var questionId = a.question && a.question.id;
      var question = (questionId != null && questions[questionId]) || firstOf(questions) || {};
      return {
        status: 'ready', kind: 'answer', title: question.title || '',
        author: (a.author && a.author.name) || '',
        createdTime: a.createdTime != null ? a.createdTime : (a.created_time != null ? a.created_time : 0),
        voteup: a.voteupCount != null ? a.voteupCount : 0,
        truncated: !!a.contentNeedTruncated, content: a.content
      };
    }
    var answerId = /answer\/(\d+)/.exec(path);
    if (answerId && answers[answerId[1]] && answers[answerId[1]].content) return answer(fromAnswer(answers[answerId[1]]));
    var first = firstOf(answers);
    if (first && first.content) return answer(fromAnswer(first));
    var articleId = /(?:^|\/)p\/(\d+)/.exec(path);
    var article = articleId && articles[articleId[1]];
    if (article && article.content)
      return answer({
        status: 'ready', kind: 'article', title: article.title || '',
        author: (article.author && article.author.name) || '',
        createdTime: article.created != null ? article.created : 0,
        voteup: article.voteupCount != null ? article.voteupCount : 0,
        truncated: !!article.contentNeedTruncated, content: article.content
      });
    return answer({status: 'loading'});
  } catch (e) {
    return answer({status: 'loading', err: String(e).slice(0, 100)});
  }
})())js"_s;

namespace {

// A missing key or a value of another type gives an empty string, so callers need no checks of
// their own.
QString zhihuText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Only a JSON number counts: 12 gives 12, while the string "12" or a missing key gives 0.
qint64 zhihuNumber(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : 0;
}

// Gumbo returns null for an attribute that is absent; here that becomes an empty string, the same
// as an attribute without a value. The node must be an element, since the element part of the
// union is read.
QString zhihuAttribute(const GumboNode* node, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// The whole text inside a node, as written.
QString zhihuTextContent(const GumboNode* node)
{
    // The node type decides which member of the union `v` is valid, so text and element nodes must
    // be read in separate branches.
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        return QString::fromUtf8(node->v.text.text);
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        QString text;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            text += zhihuTextContent(static_cast<const GumboNode*>(children.data[i]));
        return text;
    }
    default:
        return {};
    }
}

// Adds blank lines on both sides without looking at the neighbours. Two paragraphs in a row
// therefore have four line breaks between them until zhihuHtmlToMarkdown cuts them to two.
QString zhihuBlock(const QString& inner)
{
    return u"\n\n"_s + inner + u"\n\n"_s;
}

// Declared ahead because nodes, elements and lists convert each other recursively.
QString zhihuNodeToMd(const GumboNode* node);

QString zhihuNodesToMd(const GumboVector& children)
{
    QString markdown;
    for (unsigned i = 0; i < children.length; ++i)
        markdown += zhihuNodeToMd(static_cast<const GumboNode*>(children.data[i]));
    return markdown;
}

// The language may be named on the pre element or on its first child, usually a code element, so
// both class lists are searched as one string, the pre's first. "language-C++ x" gives "c++";
// without a match the fence gets no language.
QString zhihuCodeLang(const GumboNode* pre)
{
    QString classes = zhihuAttribute(pre, "class");
    const GumboVector& children = pre->v.element.children;
    if (children.length > 0) {
        const auto* first = static_cast<const GumboNode*>(children.data[0]);
        if (first->type == GUMBO_NODE_ELEMENT)
            classes += u' ' + zhihuAttribute(first, "class");
    }
    static const QRegularExpression language(u"language-([a-z0-9+#-]+)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = language.match(classes);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Builds one line per item and counts only li elements, so stray text between items neither
// appears nor uses up a number.
QString zhihuListItems(const GumboNode* list, bool ordered)
{
    QString items;
    int number = 0;
    const GumboVector& children = list->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboTag tag = child->v.element.tag;
        if (tag == GUMBO_TAG_LI) {
            QString text = zhihuNodesToMd(child->v.element.children).trimmed();
            // Continuation lines are indented by two spaces so that they stay part of the item:
            // "a", a line break and "b" become "- a" and, below it, "  b". A list nested inside
            // the item is indented the same way.
            text.replace(u'\n', u"\n  "_s);
            ++number;
            items += (ordered ? QString::number(number) + u". "_s : u"- "_s) + text + u'\n';
        } else if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) {
            // A list placed directly inside a list, not in an li, is still kept; its items are
            // added at this level with a numbering of their own.
            items += zhihuListItems(child, tag == GUMBO_TAG_OL);
        }
    }
    return items;
}

QString zhihuImage(const GumboNode* image)
{
    // An image that loads lazily has a data: placeholder in src and its real address in another
    // attribute. The fallbacks are tried only then, and an image left with no address or with a
    // data: one is dropped.
    QString source = zhihuAttribute(image, "src");
    if (source.isEmpty() || source.startsWith(u"data:")) {
        source = zhihuAttribute(image, "data-actualsrc");
        if (source.isEmpty())
            source = zhihuAttribute(image, "data-original");
    }
    if (source.isEmpty() || source.startsWith(u"data:"))
        return {};
    return u"\n\n!["_s + zhihuAttribute(image, "alt") + u"]("_s + source + u")\n\n"_s;
}

QString zhihuElementToMd(const GumboNode* node)
{
    const GumboVector& children = node->v.element.children;
    // There are two views of the same children: inner() keeps their Markdown, text() gives plain
    // trimmed text without marks. As lambdas they run only in the branch that needs them.
    const auto inner = [&] {
        return zhihuNodesToMd(children);
    };
    const auto text = [&] {
        return zhihuTextContent(node).trimmed();
    };
    switch (node->v.element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
        return zhihuBlock(inner());
    case GUMBO_TAG_H1:
        return zhihuBlock(u"# "_s + text());
    case GUMBO_TAG_H2:
        return zhihuBlock(u"## "_s + text());
    case GUMBO_TAG_H3:
        return zhihuBlock(u"### "_s + text());
    // The three lowest heading levels share one Markdown level.
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return zhihuBlock(u"#### "_s + text());
    case GUMBO_TAG_BR:
        return u"\n"_s;
    case GUMBO_TAG_HR:
        return u"\n\n---\n\n"_s;
    case GUMBO_TAG_IMG:
        return zhihuImage(node);
    case GUMBO_TAG_A: {
        const QString href = zhihuAttribute(node, "href");
        const QString label = text();
        // A link around an image has no text and would show an empty label, so its content is kept
        // without the link. The same goes for an anchor without href.
        if (href.isEmpty() || label.isEmpty())
            return inner();
        return u'[' + label + u"]("_s + href + u')';
    }
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
        return zhihuBlock(zhihuListItems(node, node->v.element.tag == GUMBO_TAG_OL));
    case GUMBO_TAG_BLOCKQUOTE: {
        // Trimming first keeps the padding of the outer paragraphs out of the quote. Blank lines
        // inside get a "> " too, which holds several paragraphs together in one quote and keeps
        // the later thinning of line breaks away from them. Only trailing space is cut from a
        // line, because leading space can be list indentation.
        QStringList lines = inner().trimmed().split(u'\n');
        for (QString& line : lines) {
            qsizetype end = line.size();
            while (end > 0 && line[end - 1].isSpace())
                --end;
            line = u"> "_s + line.left(end);
        }
        return zhihuBlock(lines.join(u'\n'));
    }
    case GUMBO_TAG_PRE:
        // Takes the plain text, not inner(), so a nested code element or highlighting tags add no
        // marks inside the fence.
        return u"\n\n```"_s + zhihuCodeLang(node) + u'\n' + text() + u"\n```\n\n"_s;
    case GUMBO_TAG_CODE: {
        const QString whole = zhihuTextContent(node);
        if (whole.contains(u'\n'))
            return u'`' + whole + u'`';
        // The spaces outside the backticks keep the code apart from the words next to it.
        return u" `"_s + whole.trimmed() + u"` "_s;
    }
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG: {
        const QString bold = text();
        // An empty element yields nothing, since bare asterisks would show up in the text as they
        // are.
        return bold.isEmpty() ? QString() : u"**"_s + bold + u"**"_s;
    }
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM: {
        const QString italic = text();
        return italic.isEmpty() ? QString() : u'*' + italic + u'*';
    }
    // Dropped whole, so a fallback copy of an image that is also in the page does not appear a
    // second time.
    case GUMBO_TAG_NOSCRIPT:
        return {};
    default:
        // Elements without a Markdown form, such as span or figure, vanish while their content
        // stays.
        return inner();
    }
}

QString zhihuNodeToMd(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        return QString::fromUtf8(node->v.text.text);
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return zhihuElementToMd(node);
    default:
        // Comments and the like carry nothing of the article.
        return {};
    }
}

// Looks only at the direct children of the root element, where the HTML parser puts the body.
// Returns null when there is none.
const GumboNode* zhihuBodyOf(const GumboNode* root)
{
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

} // namespace

bool isZhihuUrl(const QString& url)
{
    const QUrl parsed(url.trimmed());
    const QString host = parsed.host().toLower();
    // Text without a scheme has no host in QUrl and is refused here, even if it begins with a
    // Zhihu domain.
    if (!parsed.isValid() || host.isEmpty())
        return false;
    for (QStringView known : site_hosts::kZhihuHosts) {
        if (host == known)
            return true;
    }
    for (QStringView domain : site_hosts::kZhihuDomains) {
        // The dot in front makes this a match on whole labels: for a domain d.com, x.d.com matches
        // and xd.com does not.
        if (host.endsWith(u'.' + domain.toString()))
            return true;
    }
    return false;
}

QString zhihuHtmlToMarkdown(const QString& html)
{
    if (html.trimmed().isEmpty())
        return {};
    // Gumbo's tree holds pointers into the source buffer, so the bytes are declared before the
    // output and outlive it.
    const QByteArray bytes = html.toUtf8();
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), static_cast<size_t>(bytes.size())),
        [](GumboOutput* parsed) {
            if (parsed)
                gumbo_destroy_output(&kGumboDefaultOptions, parsed);
        });
    if (!output)
        return html;
    const GumboNode* body = zhihuBodyOf(output->root);
    if (body == nullptr)
        return {};
    static const QRegularExpression manyBreaks(u"\n{3,}"_s);
    // The line breaks are thinned after joining, because only then do the paddings of neighbouring
    // blocks meet. Any run of three or more becomes two, which is one blank line.
    return zhihuNodesToMd(body->v.element.children).trimmed().replace(manyBreaks, u"\n\n"_s);
}

QString formatZhihuTime(qint64 seconds)
{
    // The probe sends 0 when the page gives no time; that must become an empty text and not a date
    // in 1970. Zhihu counts in seconds and formatClipTime in milliseconds, hence the factor.
    return seconds < 1 ? QString() : formatClipTime(seconds * 1000);
}

ParseResult assembleZhihuNote(const QJsonObject& data)
{
    const QString rawTitle = zhihuText(data, u"title"_s).trimmed();
    const QString author = zhihuText(data, u"author"_s).trimmed();
    const QString body = zhihuHtmlToMarkdown(zhihuText(data, u"content"_s));
    const qint64 createdTime = zhihuNumber(data, u"createdTime"_s);
    const qint64 voteup = zhihuNumber(data, u"voteup"_s);

    QString title = rawTitle;
    // Without a title, the first line of the body that is not blank is cut to serve as one. The
    // fixed text remains only when the body has no such line.
    if (title.isEmpty()) {
        title = u"知乎内容"_s;
        for (const QString& line : body.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                title = clipTitleCut(line);
                break;
            }
        }
    }
    // Logs sizes and not the text itself. titleChars counts the page's own title, so 0 there means
    // the fallback above was used.
    QString log = u"assemble kind="_s + zhihuText(data, u"kind"_s) + u" titleChars="_s +
                  QString::number(rawTitle.size()) + u" contentChars="_s + QString::number(body.size()) +
                  u" voteup="_s + QString::number(voteup);
    // A shortened answer is still assembled as it is; the log is the only place that records it.
    if (data.value(u"truncated"_s).toBool())
        log += u" truncated"_s;
    UnifiedLog::debug(u"zhihu"_s, log);

    // The vote line is added after the title was chosen, so it can never become the title. With 12
    // votes the content starts with "👍 12 赞同" and a blank line; with 0 it starts with the body.
    const QString prefix = voteup >= 1 ? u"👍 "_s + QString::number(voteup) + u" 赞同\n\n"_s : QString();
    ParseResult result;
    result.title = title;
    result.author = author;
    result.publishTime = formatZhihuTime(createdTime);
    // Trimming removes the breaks after the vote line when the body is empty.
    result.content = QString(prefix + body).trimmed();
    result.source = u"zhihu"_s;
    return result;
}

// The probe script and the assembler belong together: a key renamed in one must be renamed in the
// other.
ClipSiteConfig zhihuClipSite()
{
    ClipSiteConfig site;
    site.id = u"zhihu"_s;
    site.matches = isZhihuUrl;
    site.probeScript = kZhihuProbeScript;
    site.assemble = assembleZhihuNote;
    site.userAgent = kClipUserAgent;
    QStringList domains;
    for (QStringView domain : site_hosts::kZhihuDomains)
        domains.append(domain.toString());
    site.sameSiteDomains = domains;
    site.homeUrl = site_hosts::kZhihuHomeUrl.toString();
    site.loginPanel = {u"登录知乎（仅需一次）"_s, kClipLoginHint};
    return site;
}
