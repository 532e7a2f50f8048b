/*
 * Checks the rules behind the desktop article list as plain function calls: the saved date of a
 * row, its context menu, its content, the scroll offset that reveals it, and the data and picture
 * of a drag. No window is opened; inputs go in as values and the results are compared. Most rules
 * run as tables of named cases, so a failure prints the case it came from. The helpers for
 * building times and articles, and for flattening menus, are shared by the tests below them.
 */
#include "app/features/desktop/article_list/desktop_article_list_drag.h"
#include "app/features/desktop/article_list/desktop_article_list_menu.h"
#include "app/features/desktop/article_list/desktop_article_list_reveal.h"
#include "app/features/desktop/article_list/desktop_article_list_row.h"
#include "app/features/desktop/article_list/desktop_article_list_row_date.h"
#include "tests/support/qt_printers.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a time in the machine's local zone, because a QDateTime made from a date and a time
// defaults to local time.
QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct RowDateCase {
    const char* name;
    QDateTime savedAt;
    QDateTime now;
    QString expected;
};

// The unit comes from the elapsed time, except that a saved day other than today never reads as
// hours. Units are cut down, not rounded: 00:00:01 to 14:00 is 13 h 59 min 59 s and gives 13
// hours, and one second short of seven days gives 6 days. But 22:30 seen at 00:45 is only 2 h 15
// min old and still counts as one day. From seven days on the date is shown, with its year only
// when that differs from the current one. Future times read as just now.
TEST(DesktopArticleRowDate, FollowsTheTableOfUnits)
{
    // A fixed afternoon rather than the clock, so that two hours earlier is certain to fall on the
    // same day.
    const QDateTime now = at(2026, 6, 15, 14, 0);
    const QList<RowDateCase> cases = {
        {"30 seconds ago", now.addSecs(-30), now, u"刚刚"_s},
        {"59 seconds ago", now.addSecs(-59), now, u"刚刚"_s},
        {"in the future", now.addSecs(600), now, u"刚刚"_s},
        {"a day in the future", now.addDays(1), now, u"刚刚"_s},
        {"one minute ago", now.addSecs(-60), now, u"1分钟前"_s},
        {"minutes truncate", now.addSecs(-(59 * 60 + 59)), now, u"59分钟前"_s},
        {"one hour ago", now.addSecs(-3600), now, u"1小时前"_s},
        {"2 hours ago earlier today", at(2026, 6, 15, 12, 0), now, u"2小时前"_s},
        {"hours truncate", at(2026, 6, 15, 0, 0, 1), now, u"13小时前"_s},
        {"yesterday evening seen after midnight", at(2026, 6, 14, 22, 30), at(2026, 6, 15, 0, 45),
         u"1天前"_s},
        {"exactly one day", now.addDays(-1), now, u"1天前"_s},
        {"3 days ago", now.addDays(-3), now, u"3天前"_s},
        {"days truncate", now.addSecs(-(7 * 86400 - 1)), now, u"6天前"_s},
        {"a week ago", now.addDays(-7), now, u"6/8"_s},
        {"5 March this year", at(2026, 3, 5, 9, 0), now, u"3/5"_s},
        {"5 March an earlier year", at(2024, 3, 5, 9, 0), now, u"2024/3/5"_s},
        {"new year's eve seen in January", at(2025, 12, 31, 23, 0), at(2026, 1, 10, 8, 0), u"2025/12/31"_s},
    };
    for (const RowDateCase& c : cases)
        EXPECT_EQ(desktopArticleRowDate(c.savedAt, c.now), c.expected) << c.name;
}

TEST(DesktopArticleRowDate, ComparesCalendarDaysInLocalTime)
{
    const QDateTime now = at(2026, 6, 15, 14, 0);
    // toUTC keeps the instant and changes only how it is expressed. In a zone at UTC+8 the saved
    // time now reads 04:00, yet the row must still say two hours.
    const QDateTime savedUtc = at(2026, 6, 15, 12, 0).toUTC();
    EXPECT_EQ(desktopArticleRowDate(savedUtc, now), u"2小时前"_s);
}

// Builds an article with a fixed id and title. Without content the path stays empty, which is how
// the menu tests describe a bare link. The saved time is left unset, so tests that look at the
// date fill it in themselves.
Article article(ArticleStatus status, bool starred, QString url, bool withContent)
{
    Article a;
    a.id = u"a1"_s;
    a.title = u"标题"_s;
    a.status = status;
    a.starred = starred;
    a.url = std::move(url);
    if (withContent)
        a.contentPath = u"/data/articles/a1/content.md"_s;
    return a;
}

// Flattens a menu to its entry values, with a dash for each divider, so one list comparison covers
// the entries, their order and the grouping.
QStringList valuesOf(const QList<DesktopArticleMenuEntry>& entries)
{
    QStringList values;
    for (const DesktopArticleMenuEntry& entry : entries)
        values.append(entry.isDivider() ? u"-"_s : entry.value);
    return values;
}

// The link group and its divider appear only with a URL, and refetching also needs the body to be
// missing: an article with neither URL nor body has nothing to fetch from. Removal from a
// collection is offered only when the list shows one.
TEST(DesktopArticleMenu, EntriesFollowTheArticleAndTheSection)
{
    const QString url = u"https://example.com/post"_s;
    struct Case {
        const char* name;
        Article article;
        bool inCollection;
        QStringList values;
    };
    const QList<Case> cases = {
        {"web article",
         article(ArticleStatus::Unread, false, url, true),
         false,
         {u"star"_s, u"status"_s, u"collection"_s, u"-"_s, u"open_original"_s, u"copy_link"_s, u"-"_s,
          u"delete"_s}},
        {"bare link",
         article(ArticleStatus::Unread, false, url, false),
         false,
         {u"star"_s, u"status"_s, u"collection"_s, u"-"_s, u"open_original"_s, u"copy_link"_s, u"refetch"_s,
          u"-"_s, u"delete"_s}},
        {"no URL and no body",
         article(ArticleStatus::Read, false, QString(), false),
         false,
         {u"star"_s, u"status"_s, u"collection"_s, u"-"_s, u"delete"_s}},
        {"in a collection",
         article(ArticleStatus::Unread, false, url, true),
         true,
         {u"star"_s, u"status"_s, u"collection"_s, u"remove_collection"_s, u"-"_s, u"open_original"_s,
          u"copy_link"_s, u"-"_s, u"delete"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valuesOf(desktopArticleMenuEntries(c.article, c.inCollection)), c.values) << c.name;
}

TEST(DesktopArticleMenu, LabelsFollowStarAndReadingState)
{
    // The fixed indexes hold only because the menu is built for a collection, which puts the
    // removal entry fourth. Delete is read from the end, as its index moves with the link group.
    const auto labels = [](const Article& a) {
        const QList<DesktopArticleMenuEntry> entries = desktopArticleMenuEntries(a, true);
        return QStringList{entries[0].label, entries[1].label, entries[2].label, entries[3].label,
                           entries.last().label};
    };
    EXPECT_EQ(labels(article(ArticleStatus::Unread, false, QString(), true)),
              (QStringList{u"标星"_s, u"标为已读"_s, u"加入合集…"_s, u"从当前合集移出"_s, u"删除文章…"_s}));
    // An article that is being read already gets the label for marking it unread, so the label
    // turns on whether the status is Unread, not on whether it is Read.
    EXPECT_EQ(
        labels(article(ArticleStatus::Reading, true, QString(), true)),
        (QStringList{u"取消标星"_s, u"标为未读"_s, u"加入合集…"_s, u"从当前合集移出"_s, u"删除文章…"_s}));
    // With no collection, index 3 is the divider, so the link entries start at 4. The missing body
    // adds refetch at 6.
    const QList<DesktopArticleMenuEntry> linked =
        desktopArticleMenuEntries(article(ArticleStatus::Read, false, u"https://a.b/c"_s, false), false);
    EXPECT_EQ(linked[4].label, u"打开原文"_s);
    EXPECT_EQ(linked[5].label, u"复制原文链接"_s);
    EXPECT_EQ(linked[6].label, u"重新抓取正文"_s);
}

TEST(DesktopArticleRow, ShowsDotStarSourceLineChipAndProgress)
{
    const QDateTime now = at(2026, 6, 15, 14, 0);
    Article a = article(ArticleStatus::Unread, true, u"https://mp.weixin.qq.com/s/x"_s, true);
    a.source = ArticleSource::Wechat;
    // The spaces around the name must be trimmed before the parts are joined into the source line.
    a.author = u"  作者甲 "_s;
    a.savedAt = now.addSecs(-30);
    a.readProgress = 0.5;
    const DesktopArticleRowContent content = desktopArticleRowContent(a, u"精读"_s, now);
    EXPECT_EQ(content.title, u"标题"_s);
    EXPECT_TRUE(content.unread);
    EXPECT_TRUE(content.starred);
    EXPECT_EQ(content.meta, u"微信公众号 · 作者甲 · 刚刚"_s);
    EXPECT_EQ(content.chip, u"精读"_s);
    EXPECT_EQ(content.progress, std::optional<double>(0.5));

    a.status = ArticleStatus::Read;
    // A blank author is dropped together with its separator, leaving two parts instead of three.
    // The blank chip text below likewise ends up empty.
    a.author = u"   "_s;
    a.source = ArticleSource::Generic;
    a.savedAt = now.addDays(-3);
    const DesktopArticleRowContent plain = desktopArticleRowContent(a, u"  "_s, now);
    EXPECT_FALSE(plain.unread);
    EXPECT_EQ(plain.meta, u"网页 · 3天前"_s);
    EXPECT_TRUE(plain.chip.isEmpty());
}

// Both limits are exclusive: 0.03 and 0.98 show no bar, while 0.031 and 0.979 are passed through
// unchanged.
TEST(DesktopArticleRow, ProgressBarOnlyStrictlyBetweenTheThresholds)
{
    const struct {
        double progress;
        std::optional<double> shown;
    } cases[] = {{0.0, std::nullopt}, {0.03, std::nullopt}, {0.031, 0.031},     {0.5, 0.5},
                 {0.979, 0.979},      {0.98, std::nullopt}, {1.0, std::nullopt}};
    Article a = article(ArticleStatus::Reading, false, QString(), true);
    for (const auto& c : cases) {
        a.readProgress = c.progress;
        EXPECT_EQ(desktopArticleRowContent(a, QString(), QDateTime::currentDateTime()).progress, c.shown)
            << c.progress;
    }
}

// The viewport starts at 100 and is 300 high, so it covers 100 to 400. A row ending at 440 needs
// the offset 440 - 300 = 140, and one beginning at 60 needs 60. No value means no scrolling, which
// also holds for a row that overhangs both edges and for an overhang of 0.4, so tiny fractions
// cause no movement.
TEST(DesktopListReveal, ScrollsJustFarEnoughOrNotAtAll)
{
    const struct {
        const char* name;
        double rowTop;
        double rowBottom;
        std::optional<double> offset;
    } cases[] = {
        {"fully visible", 150, 200, std::nullopt},
        {"ends below", 380, 440, 140.0},
        {"starts below the viewport", 500, 560, 260.0},
        {"begins above", 60, 110, 60.0},
        {"far above", 0, 40, 0.0},
        {"half a pixel over the top edge", 99.6, 150, std::nullopt},
        {"taller than the viewport and covering it", 50, 500, std::nullopt},
        {"taller than the viewport and starting below the top", 150, 600, 300.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopListRevealOffset(100, 300, c.rowTop, c.rowBottom), c.offset) << c.name;
}

TEST(DesktopArticleDrag, CarriesTheArticlesAndTheirIdsAndNothingElseReads)
{
    Article a = article(ArticleStatus::Unread, false, u"https://a.b/c"_s, true);
    Article b = a;
    b.id = u"b2"_s;
    DesktopArticleDragData data({a, b});
    EXPECT_TRUE(data.hasFormat(DesktopArticleDragData::kMimeType));
    EXPECT_EQ(data.data(DesktopArticleDragData::kMimeType), QByteArray("a1\nb2"));
    EXPECT_EQ(DesktopArticleDragData::articlesOf(&data), (QList<Article>{a, b}));

    // Carries the right format but is not the app's own drag type. Articles are taken from the
    // object itself, never rebuilt from the ids, so this yields an empty list, as does null.
    QMimeData other;
    other.setData(DesktopArticleDragData::kMimeType, "a1");
    EXPECT_TRUE(DesktopArticleDragData::articlesOf(&other).isEmpty());
    EXPECT_TRUE(DesktopArticleDragData::articlesOf(nullptr).isEmpty());
}

TEST(DesktopArticleDrag, CardIsAtMost260WideAroundItsShadow)
{
    const PaperThemeData& colors = paperThemeData(PaperTheme::warmPaper);
    const DesktopArticleDragCard shortCard = desktopArticleDragCard(u"短标题"_s, colors, 1.0);
    const DesktopArticleDragCard longCard = desktopArticleDragCard(QString(200, u'长'), colors, 2.0);
    // The long card is drawn at a pixel ratio of 2.0, so its width in device pixels is halved
    // before it is compared with the short card at 1.0.
    EXPECT_LT(shortCard.pixmap.width(), longCard.pixmap.width() / 2);
    // The margin lies on both sides of the card, so it comes off twice to leave the card's own
    // width in logical pixels.
    const double longWidth = longCard.pixmap.deviceIndependentSize().width() - 2 * longCard.margin.x();
    EXPECT_LE(longWidth, 260);
    EXPECT_GT(longWidth, 240);
    EXPECT_GT(shortCard.margin.x(), 0);
}

} // namespace
