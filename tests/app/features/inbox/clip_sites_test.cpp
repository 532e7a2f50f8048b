/*
 * Checks the steps of web clipping that need no browser: reading the JSON a page script returns,
 * matching hosts to a site, formatting times, and building notes for two sites. Input is literal
 * JSON, HTML or addresses, so no page is loaded. The cases concentrate on fallbacks, because
 * fields may be absent, blank or of the wrong type and a note must still come out.
 */
#include "app/features/inbox/clip/clip_probe.h"
#include "app/features/inbox/clip/clip_site_config.h"
#include "app/features/inbox/clip/xhs_clip_site.h"
#include "app/features/inbox/clip/zhihu_clip_site.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Malformed text or a non-object yields an empty object without an error, so a typo in a literal
// shows up as a note built from nothing.
QJsonObject clipJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(ClipProbeReading, TellsTheFourStatesAndTreatsAnythingElseAsLoading)
{
    const ClipProbe ready = parseClipProbe(uR"({"status":"ready","title":"t","n":1})"_s);
    EXPECT_EQ(ready.status, ClipProbeStatus::ready);
    // The status key is taken out of the data; the other fields pass through unchanged.
    EXPECT_EQ(ready.data, clipJson(R"({"title":"t","n":1})"));
    const ClipProbe gone = parseClipProbe(uR"({"status":"unavailable","hint":"页面不见了"})"_s);
    EXPECT_EQ(gone.status, ClipProbeStatus::unavailable);
    EXPECT_EQ(gone.hint, u"页面不见了"_s);
    EXPECT_EQ(parseClipProbe(uR"({"status":"unavailable"})"_s).hint, QString());
    EXPECT_EQ(parseClipProbe(uR"({"status":"login_wall"})"_s).status, ClipProbeStatus::loginWall);
    // Unknown states, JSON that is no object, unparsable text and an empty string all read as
    // loading rather than as an error.
    for (const QString& loading :
         {u"{\"status\":\"loading\"}"_s, u"{\"status\":\"odd\"}"_s, u"[1]"_s, u"nonsense"_s, QString()})
        EXPECT_EQ(parseClipProbe(loading).status, ClipProbeStatus::loading) << loading.toStdString();
}

// A script may return its JSON as text or as that text encoded once more as a JSON string. One
// layer of quoting is removed if it decodes; otherwise the text comes back as it was.
TEST(ClipScriptResult, UnwrapsOneLayerOfJsonStringOnly)
{
    EXPECT_EQ(decodeJsResult(QVariant(u"{\"a\":1}"_s)), u"{\"a\":1}"_s);
    EXPECT_EQ(decodeJsResult(QVariant(u"\"{\\\"a\\\":1}\""_s)), u"{\"a\":1}"_s);
    EXPECT_EQ(decodeJsResult(QVariant(u"\"broken"_s)), u"\"broken"_s);
    // A lone quote both starts and ends with a quote, the edge case for a check that looks only at
    // the two ends.
    EXPECT_EQ(decodeJsResult(QVariant(u"\""_s)), u"\""_s);
    EXPECT_EQ(decodeJsResult(QVariant(42)), u"42"_s);
    EXPECT_EQ(decodeJsResult(QVariant()), QString());
}

// With a domain list, both hosts must be a listed domain or lie below it, and the dot matters:
// notzhihu.com ends in zhihu.com yet is refused. Without a list only equal hosts match, so two
// subdomains of one site differ.
TEST(ClipSameSite, EqualHostsOrOneDomainsFamily)
{
    const std::optional<QStringList> zhihu = QStringList{u"zhihu.com"_s};
    EXPECT_TRUE(sameSiteHost(u"www.zhihu.com"_s, u"zhuanlan.zhihu.com"_s, zhihu));
    EXPECT_TRUE(sameSiteHost(u"zhihu.com"_s, u"www.zhihu.com"_s, zhihu));
    EXPECT_FALSE(sameSiteHost(u"notzhihu.com"_s, u"www.zhihu.com"_s, zhihu));
    EXPECT_FALSE(sameSiteHost(u"passport.example.com"_s, u"www.zhihu.com"_s, zhihu));
    EXPECT_TRUE(sameSiteHost(u"www.xiaohongshu.com"_s, u"www.xiaohongshu.com"_s, std::nullopt));
    EXPECT_FALSE(sameSiteHost(u"edith.xiaohongshu.com"_s, u"www.xiaohongshu.com"_s, std::nullopt));
}

TEST(ClipSiteUrls, TakeTheSitesHostsAndNothingElse)
{
    for (const char* url :
         {"https://www.xiaohongshu.com/explore/1", "http://xhslink.com/a/b", "https://xhslink.cn/x",
          "https://XiaoHongShu.com/", "https://edith.xiaohongshu.com/x"})
        EXPECT_TRUE(isXhsUrl(QString::fromUtf8(url))) << url;
    // An address without a scheme is refused even when its text is a known host, since a URL
    // parser reads "xhslink.com" as a path with no host.
    for (const char* url :
         {"https://notxiaohongshu.com/", "https://www.zhihu.com/", "not a url", "", "xhslink.com"})
        EXPECT_FALSE(isXhsUrl(QString::fromUtf8(url))) << url;
    for (const char* url : {"https://www.zhihu.com/question/1/answer/2", "https://zhuanlan.zhihu.com/p/3",
                            "https://zhihu.com/", "https://link.zhihu.com/?target=x"})
        EXPECT_TRUE(isZhihuUrl(QString::fromUtf8(url))) << url;
    for (const char* url : {"https://fakezhihu.com/", "https://www.xiaohongshu.com/", "zhihu.com"})
        EXPECT_FALSE(isZhihuUrl(QString::fromUtf8(url))) << url;
    // Stops before first() is called on a list that could be empty.
    ASSERT_EQ(defaultClipSites().size(), 2);
    EXPECT_EQ(defaultClipSites().first().id, u"xiaohongshu"_s);
}

TEST(ClipTimes, AreLocalMinutesAndEmptyBelowOne)
{
    // Built in local time, so the expected text holds in any time zone. One formatter takes
    // milliseconds and the other seconds; swapping them would be off by a factor of 1000.
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7));
    EXPECT_EQ(formatXhsTime(at.toMSecsSinceEpoch()), u"2024-03-05 09:07"_s);
    EXPECT_EQ(formatZhihuTime(at.toSecsSinceEpoch()), u"2024-03-05 09:07"_s);
    EXPECT_EQ(formatXhsTime(0), QString());
    EXPECT_EQ(formatZhihuTime(-5), QString());
}

TEST(XhsNote, TakesItsTitleFromTheFirstLineWhenItHasNone)
{
    // Blank lines at the start go from both title and content, but the heading marks are stripped
    // from the title only.
    ParseResult note = assembleXhsNote(clipJson(R"({"desc":"\n\n## 春天的一次慢走\n正文","images":[]})"));
    EXPECT_EQ(note.title, u"春天的一次慢走"_s);
    EXPECT_EQ(note.content, u"## 春天的一次慢走\n正文"_s);
    EXPECT_EQ(note.source, u"xiaohongshu"_s);

    // One character over the limit: 41 become 40 plus an ellipsis.
    const QString longLine = QString(41, u'字');
    note = assembleXhsNote(QJsonObject{{u"desc"_s, longLine}});
    EXPECT_EQ(note.title, QString(40, u'字') + u"…"_s);
    EXPECT_EQ(assembleXhsNote({}).title, u"小红书笔记"_s);
    EXPECT_EQ(assembleXhsNote(clipJson(R"({"title":"  有标题  ","time":"x"})")).title, u"有标题"_s);
    // A time that is no number gives an empty string instead of a date.
    EXPECT_EQ(assembleXhsNote(clipJson(R"({"time":"x"})")).publishTime, QString());
}

TEST(XhsNote, ListsItsImagesOnceAndMarksAVideoOnlyWithACover)
{
    // Six entries give three addresses. The first prefers urlDefault and is trimmed, the second
    // falls back to url and is dropped as a duplicate, the third takes the first non-empty
    // infoList item, and the fourth is built from its traceId. A blank traceId and a non-object
    // are skipped.
    const QJsonObject video = clipJson(R"({"desc":"看视频","type":"video","nickname":"小林","images":[
        {"urlDefault":" https://a/1.jpg ","url":"https://a/other.jpg"},
        {"urlDefault":"","url":"https://a/1.jpg"},
        {"infoList":["","https://a/2.jpg"]},
        {"traceId":"abc"},
        {"traceId":"  "},
        "not an object"]})");
    // The parentheses around the list keep the preprocessor from splitting the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(
        pickXhsImageUrls(video.value(u"images"_s).toArray()),
        (QStringList{u"https://a/1.jpg"_s, u"https://a/2.jpg"_s, u"https://sns-img-qc.xhscdn.com/abc"_s}));
    const ParseResult note = assembleXhsNote(video);
    EXPECT_EQ(note.content, u"看视频\n\n![](https://a/1.jpg)\n\n![](https://a/2.jpg)\n\n"
                            "![](https://sns-img-qc.xhscdn.com/abc)\n\n▶ [视频笔记，仅存封面]"_s);
    EXPECT_EQ(note.author, u"小林"_s);
    // Without images there is no cover, so the video mark is left out.
    EXPECT_FALSE(
        assembleXhsNote(clipJson(R"({"desc":"只有字","type":"video"})")).content.contains(u"视频笔记"_s));
}

TEST(ZhihuItem, StartsWithItsVotesAndFallsBackToItsFirstLine)
{
    ParseResult answer =
        assembleZhihuNote(clipJson(R"({"kind":"answer","title":" 为什么慢读 ","author":"林","voteup":3,
                                       "createdTime":1709600820,"content":"<p>因为<b>深</b>。</p>"})"));
    EXPECT_EQ(answer.title, u"为什么慢读"_s);
    EXPECT_EQ(answer.content, u"👍 3 赞同\n\n因为**深**。"_s);
    EXPECT_EQ(answer.source, u"zhihu"_s);
    // The text depends on the machine's time zone, so only its presence is checked.
    EXPECT_FALSE(answer.publishTime.isEmpty());

    // Zero votes add no line, and the missing title is taken from the first line of the converted
    // content.
    answer = assembleZhihuNote(clipJson(R"({"voteup":0,"content":"<p>第一行</p><p>第二行</p>"})"));
    EXPECT_EQ(answer.content, u"第一行\n\n第二行"_s);
    EXPECT_EQ(answer.title, u"第一行"_s);
    // Votes given as a string are ignored, so nothing is left to take a title from and the fixed
    // one is used.
    EXPECT_EQ(assembleZhihuNote(clipJson(R"({"voteup":"7"})")).title, u"知乎内容"_s);
    EXPECT_EQ(assembleZhihuNote(clipJson(R"({"voteup":"7"})")).content, QString());
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ZhihuHtmlCase {
    const char* name;
    QString html;
    QString markdown;
};

class ZhihuHtml : public testing::TestWithParam<ZhihuHtmlCase> {};

TEST_P(ZhihuHtml, BecomesMarkdown)
{
    EXPECT_EQ(zhihuHtmlToMarkdown(GetParam().html), GetParam().markdown);
}

// Headings stop at level four, so h5 becomes "####". A data: image yields to data-actualsrc, or
// vanishes without one. A link around an image leaves just the image, and a link without an
// address just its text. A list placed directly in another list starts its own numbering, hence
// the second "1.".
INSTANTIATE_TEST_SUITE_P(
    Cases, ZhihuHtml,
    testing::Values(
        ZhihuHtmlCase{"blank", u"  "_s, QString()},
        ZhihuHtmlCase{"headingsAndBreaks", u"<h2>标题</h2><p>一<br>二</p><hr><h5>小</h5>"_s,
                      u"## 标题\n\n一\n二\n\n---\n\n#### 小"_s},
        ZhihuHtmlCase{"dataUrlImage",
                      u"<img src=\"data:image/svg+xml;x\" data-actualsrc=\"https://pic/1.jpg\" alt=\"图\">"
                      "<img src=\"data:image/png;x\">"_s,
                      u"![图](https://pic/1.jpg)"_s},
        ZhihuHtmlCase{"links",
                      u"<p><a href=\"https://x\">去看</a> <a href=\"https://y\"><img src=\"https://i\"></a>"
                      "<a>无址</a></p>"_s,
                      u"[去看](https://x) \n\n![](https://i)\n\n无址"_s},
        ZhihuHtmlCase{"nestedLists",
                      u"<ol><li>甲</li><li>乙<ul><li>子</li></ul></li><ol><li>内</li></ol></ol>"_s,
                      u"1. 甲\n2. 乙\n  \n  - 子\n1. 内"_s},
        ZhihuHtmlCase{
            "quoteAndCode",
            u"<blockquote>引一  <br>引二</blockquote><pre><code class=\"language-C++\">int a;</code></pre>"
            "<p>用 <code> x </code> 写</p>"_s,
            u"> 引一\n> 引二\n\n```c++\nint a;\n```\n\n用  `x`  写"_s},
        ZhihuHtmlCase{"emphasisAndNoscript",
                      u"<p><i>斜</i><em></em><strong>粗</strong><noscript>x</noscript>"
                      "<!-- 注 --><span>字</span></p>"_s,
                      u"*斜***粗**字"_s}),
    [](const testing::TestParamInfo<ZhihuHtmlCase>& info) { return std::string(info.param.name); });

} // namespace
