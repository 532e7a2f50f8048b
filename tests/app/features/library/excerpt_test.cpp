/*
 * Checks that excerptOf strips Markdown marks, drops images together with their alt text, keeps
 * the text of links, folds white space (ideographic spaces too) to one blank, and applies the
 * length cap only to what is left.
 */
#include "app/features/library/excerpt.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ExcerptTest, MarkdownBecomesPlainWordsSeparatedBySingleSpaces)
{
    struct Case {
        QString markdown;
        QString excerpt;
    };
    const std::vector<Case> cases{
        {u"# 标题\n\n**粗体**与 [链接](https://example.com/a) 的文字"_s, u"标题 粗体与 链接 的文字"_s},
        {u"![封面](https://img.example.com/a.png \"说明\")"_s, u""_s},
        {u"前![](images/01.jpg)后"_s, u"前后"_s},
        {u"## 小节\n> 引用 `代码` ~~删除~~ _斜体_"_s, u"小节 引用 代码 删除 斜体"_s},
        {u"  第一行\n\n\t第二行\u3000\u3000第三段  "_s, u"第一行 第二行 第三段"_s},
        // A run of more than six marks keeps the seventh; a mark inside a line stays.
        {u"####### 七级\nC# 语言"_s, u"# 七级 C# 语言"_s},
        {u"[](https://example.com/empty)只剩文字"_s, u"只剩文字"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(excerptOf(c.markdown), c.excerpt) << c.markdown.toStdString();
}

TEST(ExcerptTest, CutAfter120CodeUnitsWithAnEllipsis)
{
    const QString exactly(120, u'字');
    EXPECT_EQ(excerptOf(exactly), exactly);
    // The ellipsis comes on top of the cap: 121 units go in, 120 are kept and one is added, so 121
    // come out.
    EXPECT_EQ(excerptOf(exactly + u'尾'), exactly + u"…"_s);
    // Counted after the Markdown is stripped.
    EXPECT_EQ(excerptOf(u"**"_s + exactly + u"**"_s), exactly);
}

} // namespace
