// The phone library's list rules (filters, counts, row order, the stale pick, the duplicate toast)
// and the emphasis of search matches that the article card draws.

#include "app/core/theme/app_theme.h"
#include "app/features/library/widgets/article_card.h"
#include "app/features/library/widgets/highlighted_text.h"
#include "app/features/shell/phone/library_list_rules.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed noon that the ages below are counted back from, so the results don't depend on the day
// the tests run.
const QDateTime kNow = QDateTime(QDate(2026, 3, 20), QTime(12, 0));

// Builds an article whose id is also its title and the tail of its url, so a row can be recognised
// by its id alone. Ages are whole days before kNow. Without readDaysAgo, lastReadAt stays unset,
// which is how an article that was never opened is represented here.
Article article(const QString& id, ArticleStatus status = ArticleStatus::Unread, int daysAgo = 0,
                std::optional<int> readDaysAgo = std::nullopt, bool starred = false)
{
    Article a;
    a.id = id;
    a.url = u"https://example.com/"_s + id;
    a.title = id;
    a.status = status;
    a.savedAt = kNow.addDays(-daysAgo);
    if (readDaysAgo)
        a.lastReadAt = kNow.addDays(-*readDaysAgo);
    a.starred = starred;
    return a;
}

// Flattens a composed list into one string per row, so that kind and order can be compared in a
// single check. The index of an article row points into view.visible, which holds the filtered and
// sorted articles, not into the list the caller passed. The index of a stale row is printed as it
// stands; the tests below expect the number that was handed to composeLibraryList.
QStringList rowTexts(const LibraryListContent& view)
{
    QStringList out;
    for (const LibraryRow& row : view.rows) {
        switch (row.kind) {
        case LibraryRow::Kind::saving:
            out.append(u"saving:"_s + row.url);
            break;
        case LibraryRow::Kind::stale:
            out.append(u"stale:"_s + QString::number(row.index));
            break;
        case LibraryRow::Kind::article:
            out.append(view.visible[row.index].id);
            break;
        }
    }
    return out;
}

} // namespace

// A running save counts as content under all and unread, since what is being saved will arrive
// unread. Recent and starred leave it out, so they come out empty even while a save is under way.
TEST(PhoneLibraryRules, OneUrlBeingSavedInAnEmptyLibraryShowsByFilter)
{
    const QStringList saving{u"https://new.example/a"_s};
    struct Case {
        LibraryFilter filter;
        LibraryListContent::Empty empty;
        QStringList rows;
    };
    for (const Case& c :
         {Case{LibraryFilter::all, LibraryListContent::Empty::none, {u"saving:https://new.example/a"_s}},
          Case{LibraryFilter::unread, LibraryListContent::Empty::none, {u"saving:https://new.example/a"_s}},
          Case{LibraryFilter::recent, LibraryListContent::Empty::filtered, {}},
          Case{LibraryFilter::starred, LibraryListContent::Empty::filtered, {}}}) {
        // With no articles passed in, each row found here must come from the saving list.
        const LibraryListContent view = composeLibraryList({}, c.filter, saving, std::nullopt);
        EXPECT_EQ(view.empty, c.empty) << libraryFilterName(c.filter).toStdString();
        EXPECT_EQ(rowTexts(view), c.rows) << libraryFilterName(c.filter).toStdString();
    }
    // With nothing being saved either, the kind of emptiness depends on the filter: all reports an
    // empty library, while starred still reports an empty filter and so keeps its own text.
    EXPECT_EQ(composeLibraryList({}, LibraryFilter::all, {}, std::nullopt).empty,
              LibraryListContent::Empty::library);
    EXPECT_EQ(composeLibraryList({}, LibraryFilter::starred, {}, std::nullopt).empty,
              LibraryListContent::Empty::filtered);
    EXPECT_EQ(libraryFilterEmptyText(LibraryFilter::recent), u"还没有打开过的文章，读一篇试试"_s);
    EXPECT_EQ(libraryFilterEmptyText(LibraryFilter::starred), u"还没有标星文章"_s);
}

// Each filter is run on the same five articles. Recent orders by last reading: 1, 4 and 5 days ago
// give reading-recent, read-starred, reading-old-read, and the two articles that were never opened
// drop out. Unread and starred keep the order of the list they were given.
TEST(PhoneLibraryRules, FiltersOrderTheirArticlesAndCountsCoverTheWholeLibrary)
{
    // Repository order: newest saved first.
    const QList<Article> library{
        article(u"new-unread"_s, ArticleStatus::Unread, 1),
        article(u"reading-old-read"_s, ArticleStatus::Reading, 2, 5),
        article(u"read-starred"_s, ArticleStatus::Read, 3, 4, true),
        article(u"reading-recent"_s, ArticleStatus::Reading, 9, 1),
        article(u"old-unread-starred"_s, ArticleStatus::Unread, 10, std::nullopt, true),
    };
    const QStringList saving{u"https://s.example"_s};
    struct Case {
        LibraryFilter filter;
        QStringList rows;
    };
    for (const Case& c : {
             Case{LibraryFilter::all,
                  {u"saving:https://s.example"_s, u"new-unread"_s, u"reading-old-read"_s, u"read-starred"_s,
                   u"reading-recent"_s, u"old-unread-starred"_s}},
             Case{LibraryFilter::recent, {u"reading-recent"_s, u"read-starred"_s, u"reading-old-read"_s}},
             Case{LibraryFilter::unread,
                  {u"saving:https://s.example"_s, u"new-unread"_s, u"old-unread-starred"_s}},
             // The one read most recently first, though saved earlier.
             Case{LibraryFilter::reading, {u"reading-recent"_s, u"reading-old-read"_s}},
             Case{LibraryFilter::read, {u"read-starred"_s}},
             Case{LibraryFilter::starred, {u"read-starred"_s, u"old-unread-starred"_s}},
         }) {
        // The stale pick is left out here, so these rows show filtering and order alone.
        EXPECT_EQ(rowTexts(composeLibraryList(library, c.filter, saving, std::nullopt)), c.rows)
            << libraryFilterName(c.filter).toStdString();
    }
    const LibraryCounts counts = countLibrary(library);
    // The counts add up to 7 for five articles because starred cuts across the statuses:
    // read-starred is counted under read and starred, old-unread-starred under unread and starred.
    EXPECT_EQ(counts, (LibraryCounts{.unread = 2, .reading = 2, .read = 1, .starred = 2}));
    // No value means that the chip shows no number, which differs from the zero checked below. All
    // and recent carry no number even for a library with articles in it.
    EXPECT_EQ(libraryChipCount(LibraryFilter::all, counts), std::nullopt);
    EXPECT_EQ(libraryChipCount(LibraryFilter::recent, counts), std::nullopt);
    EXPECT_EQ(libraryChipCount(LibraryFilter::read, LibraryCounts{}), 0) << "a zero count is shown as 0";
    // The stale card stands after the saving cards, before the articles, under all only.
    EXPECT_EQ(rowTexts(composeLibraryList(library, LibraryFilter::all, saving, 4)).mid(0, 3),
              (QStringList{u"saving:https://s.example"_s, u"stale:4"_s, u"new-unread"_s}));
    // Index 4 is old-unread-starred. Under unread it gets no stale card but keeps its place as an
    // ordinary row.
    EXPECT_EQ(rowTexts(composeLibraryList(library, LibraryFilter::unread, {}, 4)),
              (QStringList{u"new-unread"_s, u"old-unread-starred"_s}));
}

TEST(PhoneLibraryRules, TheStaleCardTakesTheOldestUnreadOfFourteenWholeDays)
{
    Article justUnder = article(u"13d23h"_s);
    // 13 * 24 + 23 is 335 hours, one hour short of the 336 that make fourteen days.
    justUnder.savedAt = kNow.addSecs(-(13 * 24 + 23) * 3600LL);
    Article fourteen = article(u"14d"_s);
    // Exactly fourteen days, so this pins the limit as inclusive.
    fourteen.savedAt = kNow.addDays(-14);
    EXPECT_EQ(pickStalestArticle({justUnder}, kNow), std::nullopt);
    // The result is an index into the list passed in: justUnder at 0 is skipped, which leaves 1.
    EXPECT_EQ(pickStalestArticle({justUnder, fourteen}, kNow), 1);

    Article older = article(u"older"_s, ArticleStatus::Unread, 30);
    Article oldRead = article(u"old-read"_s, ArticleStatus::Read, 60);
    Article twin = article(u"twin"_s, ArticleStatus::Unread, 30);
    // By age the list reads 14, 60, 30 and 30 days. The one of 60 days is read and does not count,
    // so the two of 30 days tie at indices 2 and 3 and the lower index wins.
    EXPECT_EQ(pickStalestArticle({fourteen, oldRead, older, twin}, kNow), 2)
        << "the earliest unread; of two saved together the first listed";
}

TEST(PhoneLibraryRules, DuplicateToastNamesTheDayItWasFirstSaved)
{
    Article saved = article(u"d"_s);
    saved.savedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    // Month and day appear without leading zeros, and the time of day is dropped.
    EXPECT_EQ(duplicateToastText(saved), u"已在库中（3月5日存过），未重复收藏"_s);
    EXPECT_EQ(duplicateToastText(std::nullopt), u"已在库中，未重复收藏"_s);
    // A default QDateTime is invalid and has no day to name, so the text falls back to the one
    // used when no article is given.
    saved.savedAt = QDateTime();
    EXPECT_EQ(duplicateToastText(saved), u"已在库中，未重复收藏"_s);
}

TEST(HighlightedText, EmphasisesEveryMatchIgnoringCaseAndNothingForABlankQuery)
{
    // The format is left plain because the checks look at where each range starts and how long it
    // is, not at its style.
    const QTextCharFormat emphasis;
    struct Case {
        QString text;
        QString query;
        QList<std::pair<int, int>> ranges;
    };
    // Matches don't overlap: in "aaaa" the search for "aa" goes on at 2 after the match at 0,
    // giving {0, 2} and {2, 2} but nothing at 1. The query is trimmed first, so " 阅读 " still
    // matches at 0 and 11, and a query of spaces alone becomes empty and marks nothing.
    for (const Case& c : {
             Case{u"Qt and QT and qt"_s, u"qt"_s, {{0, 2}, {7, 2}, {14, 2}}},
             Case{u"aaaa"_s, u"aa"_s, {{0, 2}, {2, 2}}},
             Case{u"阅读 Lumora 的阅读"_s, u" 阅读 "_s, {{0, 2}, {11, 2}}},
             Case{u"nothing here"_s, u"   "_s, {}},
             Case{u""_s, u"x"_s, {}},
             Case{u"no match"_s, u"zz"_s, {}},
         }) {
        QList<std::pair<int, int>> found;
        for (const QTextLayout::FormatRange& range :
             HighlightedText::emphasisRanges(c.text, c.query, emphasis))
            found.append({range.start, range.length});
        EXPECT_EQ(found, c.ranges) << c.text.toStdString() << " / " << c.query.toStdString();
    }
}

// A text cut at two lines draws its first line as an uncut one does: nothing of the cut-off
// rest lands on it.
TEST(HighlightedText, ACutTextDrawsItsFirstLineAsAnUncutOne)
{
    QString text;
    // The twelve sentences are joined without line breaks, so the lines come from wrapping at the
    // image's width, and the text runs well past two of them.
    for (int i = 1; i <= 12; ++i)
        text += u"第 %1 段：在一个没有灯的夏夜，我们沿着河走，看那些安静的光。"_s.arg(i);
    const QFont font = AppTheme::font(12, QFont::Normal);
    const qreal line = QFontMetricsF(font).lineSpacing();
    // Paints the text with the given line limit and returns just the strip that holds the first
    // line. The image has the same size for each limit, so the strips can be compared pixel by
    // pixel.
    auto firstLine = [&](int maxLines) {
        QImage image(320, int(std::ceil(line * 12)), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill two strips could differ where
        // nothing was drawn.
        image.fill(Qt::white);
        QPainter painter(&image);
        HighlightedText(text, {}, font, Qt::black, Qt::red, maxLines)
            .paint(painter, QRectF(QPointF(0, 0), image.size()));
        painter.end();
        // The strip stops a pixel short of the line spacing, to keep the top of the second line
        // out of the comparison.
        return image.copy(0, 0, image.width(), int(line) - 1);
    };
    const QImage uncut = firstLine(12);
    // Two blank strips would be equal as well, so this first proves that something was drawn. It
    // samples one pixel near the left edge at half the line's height and thus depends on the first
    // glyph having ink there; a change of font, size or opening character can move it.
    ASSERT_NE(uncut.pixelColor(4, int(line) / 2), QColor(Qt::white)) << "the first line has text";
    EXPECT_EQ(firstLine(2), uncut);
}

TEST(ArticleCard, ShowsProgressExcerptAndPendingBodyAsTheArticleSays)
{
    const PaperThemeData colors = paperThemeData(PaperTheme::warmPaper);
    Article a = article(u"a"_s);
    a.excerpt = u"原摘要"_s;
    a.contentPath = u"/x/content.md"_s;
    struct Case {
        ArticleStatus status;
        double progress;
        std::optional<double> ring;
    };
    // The status decides before the progress does: a read article has no ring and an unread one an
    // empty ring, both in spite of a stored 0.5. While reading, the ring follows the progress but
    // is capped, so 1.7 becomes 1.0.
    for (const Case& c : {Case{ArticleStatus::Read, 0.5, std::nullopt}, Case{ArticleStatus::Unread, 0.5, 0.0},
                          Case{ArticleStatus::Reading, 0.35, 0.35}, Case{ArticleStatus::Reading, 1.7, 1.0}}) {
        a.status = c.status;
        a.readProgress = c.progress;
        EXPECT_EQ(ArticleCard({.article = a}, colors).progressRing(), c.ring);
    }
    EXPECT_FALSE(ArticleCard({.article = a}, colors).pendingContent());
    // An excerpt handed to the card takes the place of the article's own.
    EXPECT_EQ(ArticleCard({.article = a, .excerpt = u"片段"_s}, colors).shownExcerpt(), u"片段"_s);

    Article bare = a;
    // The missing content path is the one difference from the article above, so it alone makes the
    // body pending.
    bare.contentPath = std::nullopt;
    EXPECT_TRUE(ArticleCard({.article = bare}, colors).pendingContent());
    // An empty excerpt leaves out its line and its gap.
    Article noExcerpt = a;
    noExcerpt.excerpt.clear();
    // Both heights are taken at the same width, so the difference comes from the excerpt.
    EXPECT_LT(ArticleCard({.article = noExcerpt}, colors).heightFor(390),
              ArticleCard({.article = a}, colors).heightFor(390));
}
