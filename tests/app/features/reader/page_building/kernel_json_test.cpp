/*
 * Pins down, character for character, the JSON and the script call that carry highlights and notes
 * to the reader page, and the Chinese times shown beside notes. Two small builders make the
 * highlights and notes, and the current time is passed to each converter as an argument, so no
 * result depends on the real clock. Full texts are compared where member order and escaping matter
 * to the page. The load call is checked in two stages: first the argument array, then the script
 * text built from it.
 */
#include "app/features/reader/format_note_timestamp.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Early in the night on purpose: a time three hours back already falls on the day before.
const QDateTime kNow(QDate(2024, 5, 4), QTime(2, 40, 0));

HighlightNote note(const QString& id, const QString& content, const QDateTime& created,
                   std::optional<QDateTime> updated = std::nullopt)
{
    return HighlightNote{.id = id, .content = content, .createdAt = created, .updatedAt = updated};
}

Highlight highlight(const QString& id, HighlightAnchorLang lang)
{
    // The double quotes inside the quote text force JSON escaping. anchorLang and createdAt do not
    // show up in the expected JSON; here anchorLang matters only to highlightsForMode.
    Highlight h;
    h.id = id;
    h.articleId = u"a1"_s;
    h.quote = u"quoted \"text\""_s;
    h.prefix = u"before "_s;
    h.suffix = u" after"_s;
    h.startPos = {2, 5};
    h.endPos = {3, 1};
    h.type = HighlightType::Marker;
    h.color = HighlightColor::Blue;
    h.origin = HighlightOrigin::Query;
    h.anchorLang = lang;
    h.createdAt = kNow.addDays(-1);
    return h;
}

} // namespace

TEST(KernelJsonTest, HighlightInThePagesForm)
{
    Highlight h = highlight(u"hl-1"_s, HighlightAnchorLang::Orig);
    // The second note is two hours old but was changed ten minutes ago, and the expected "10分钟前"
    // shows that updatedAt wins over createdAt. Being last in the list, it also supplies the
    // "note" member, as raw Markdown rather than HTML.
    h.notes = {note(u"note-1"_s, u"first"_s, kNow.addSecs(-30)),
               note(u"note-2"_s, u"**last**"_s, kNow.addSecs(-7200), kNow.addSecs(-600))};
    EXPECT_EQ(
        highlightToKernelJson(h, kNow).dump(),
        R"({"id":"hl-1","type":"marker","color":"blue","origin":"query","text":"quoted \"text\"",)"
        R"("note":"**last**","notes":[)"
        R"({"id":"note-1","content":"first","contentHtml":"<p>first</p>\n","timeText":"刚刚"},)"
        R"({"id":"note-2","content":"**last**","contentHtml":"<p><strong>last</strong></p>\n","timeText":"10分钟前"}],)"
        R"("prefix":"before ","suffix":" after","startPos":{"block":2,"offset":5},"endPos":{"block":3,"offset":1}})");

    // Without notes both members stay in the object, one as null and the other as an empty array.
    h.notes.clear();
    const nlohmann::ordered_json bare = highlightToKernelJson(h, kNow);
    EXPECT_TRUE(bare["note"].is_null());
    EXPECT_EQ(bare["notes"], nlohmann::ordered_json::array());
}

TEST(KernelJsonTest, ArticleNoteAndEmptyContent)
{
    // 02:40 minus three hours is 23:40 on 3 May, so the date form is expected although little time
    // has passed. Empty content still renders to a single newline.
    ArticleNote articleNote{
        .id = u"anote-1"_s, .articleId = u"a1"_s, .content = u""_s, .createdAt = kNow.addSecs(-3 * 3600)};
    EXPECT_EQ(articleNoteToKernelJson(articleNote, kNow).dump(),
              R"({"id":"anote-1","content":"","contentHtml":"\n","timeText":"5月3日 23:40"})");
}

TEST(KernelJsonTest, HighlightsFollowTheShownText)
{
    // The two Orig highlights surround the Zh one, so the result also shows that filtering keeps
    // the list order.
    const QList<Highlight> all = {highlight(u"o1"_s, HighlightAnchorLang::Orig),
                                  highlight(u"z1"_s, HighlightAnchorLang::Zh),
                                  highlight(u"o2"_s, HighlightAnchorLang::Orig)};
    QStringList orig;
    for (const Highlight& h : highlightsForMode(all, false))
        orig.append(h.id);
    EXPECT_EQ(orig, QStringList({u"o1"_s, u"o2"_s}));
    const QList<Highlight> zh = highlightsForMode(all, true);
    // Must stop the test on an empty list, because zh[0] is read next.
    ASSERT_EQ(zh.size(), 1);
    EXPECT_EQ(zh[0].id, u"z1"_s);
}

TEST(KernelJsonTest, LoadArticleCall)
{
    // Not in alphabetical order: the page receives the members as written.
    nlohmann::ordered_json options = {{"fontSize", 18}, {"background", "#FFFFFF"}};
    const ArticleNote articleNote{
        .id = u"anote-9"_s, .articleId = u"a1"_s, .content = u"读后</script>\u2028"_s, .createdAt = kNow};
    const nlohmann::ordered_json arguments = loadArticleArguments(
        options, {highlight(u"hl-1"_s, HighlightAnchorLang::Orig)}, 0.0, {articleNote}, kNow);
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_TRUE(arguments[0].is_null());
    EXPECT_EQ(arguments[1], options);
    EXPECT_EQ(arguments[2][0]["id"], "hl-1");
    // A whole number keeps its decimal point, so the page gets "0.0" and not "0".
    EXPECT_EQ(arguments[3].dump(), "0.0");
    EXPECT_EQ(arguments[4][0]["content"], "读后</script>\u2028");

    const QString script = loadArticleScript(arguments);
    EXPECT_EQ(
        script,
        uR"(window.loadArticle(null, {"fontSize":18,"background":"#FFFFFF"}, [{"id":"hl-1","type":"marker",)"
        uR"("color":"blue","origin":"query","text":"quoted \"text\"","note":null,"notes":[],"prefix":"before ",)"
        uR"("suffix":" after","startPos":{"block":2,"offset":5},"endPos":{"block":3,"offset":1}}], 0.0, )"
        uR"([{"id":"anote-9","content":"读后<\/script>\u2028","contentHtml":"<p>读后<!-- raw HTML omitted -->\u2028<\/p>\n",)"
        uR"("timeText":"刚刚"}]);)"_s);
    EXPECT_FALSE(script.contains(u"</script>"_s));
    EXPECT_FALSE(script.contains(QChar(0x2028)));
}

TEST(FormatNoteTimestampTest, RelativeTimes)
{
    const QDateTime noon(QDate(2024, 5, 4), QTime(12, 5, 0));
    // Each case is time, now, expected text. Anything under 45 seconds old, or in the future, is
    // "just now"; 44.999 seconds still counts, and 45 seconds gives 0 whole minutes. 59:59 rounds
    // down to 59 minutes. Older times show the clock on the same day, month and day with the clock
    // within the same year, and the bare date for another year.
    const std::vector<std::tuple<QDateTime, QDateTime, QString>> cases = {
        {noon.addSecs(-44), noon, u"刚刚"_s},
        {noon.addMSecs(-44999), noon, u"刚刚"_s},
        {noon.addSecs(-45), noon, u"0分钟前"_s},
        {noon.addSecs(-59 * 60 - 59), noon, u"59分钟前"_s},
        {QDateTime(QDate(2024, 5, 4), QTime(9, 5, 0)), noon, u"今天 09:05"_s},
        {QDateTime(QDate(2024, 5, 3), QTime(23, 40, 0)), QDateTime(QDate(2024, 5, 4), QTime(2, 40, 0)),
         u"5月3日 23:40"_s},
        {QDateTime(QDate(2024, 1, 2), QTime(7, 3, 0)), noon, u"1月2日 07:03"_s},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 0, 0)), noon, u"2023年12月31日"_s},
        {noon.addSecs(10), noon, u"刚刚"_s},
    };
    for (const auto& [time, now, expected] : cases)
        EXPECT_EQ(formatNoteTimestamp(time, now), expected) << time.toString(Qt::ISODate).toStdString();
}
