/*
 * Covers how the built-in guide enters a library with its annotations, in two layers. The planner
 * tests are pure: Markdown and quotes go in, and highlights with block and offset anchors come
 * out, with unlocatable quotes listed apart. The GuideSeedTest cases run seedIfNeeded against a
 * real database and read back the article, highlights and notes. Two things decide whether seeding
 * happens: the done flag in the preferences and the rows already stored. The flag may be set only
 * once a pass has completed, so a broken pass leaves neither rows nor flag and can be repeated.
 */
#include "account/src/utils/preferences.h"
#include "app/features/library/seed_highlight_planner.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kGuideId = u"lumora-guide"_s;

// Sets only the quote and the note, so type, colour and age keep the defaults of
// SeedHighlightEntry; the expectations on Wavy, Red and 24 hours below rest on those defaults.
SeedHighlightEntry entry(const QString& quote, const QString& note = {})
{
    SeedHighlightEntry s;
    s.quote = quote;
    s.note = note;
    return s;
}

// A fixed instant handed to the planner, so the times derived from it can be compared exactly.
const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0));

TEST(SeedHighlightPlanner, NestedParagraphWinsAndLaterTopLevelParagraphWins)
{
    // The first quote stands in three paragraphs: top level, inside a list item, and top level
    // again. The second stands in two equal top-level paragraphs. Together they separate the two
    // rules, since depth must beat position for the first and position alone decides the second.
    const QString markdown = u"甲乙丙\n\n- 列表项\n\n  甲乙丙\n\n- 其二\n\n甲乙丙\n\n丁戊\n\n丁戊\n"_s;
    const SeedHighlightPlan plan =
        planSeedHighlights(u"a"_s, u"hl-a"_s, markdown, kNow, {entry(u"甲乙丙"_s), entry(u"丁戊"_s)});
    ASSERT_EQ(plan.highlights.size(), 2);
    // Blocks: p0, li1, p2, p3 (the nested 甲乙丙), li4, p5, p6, p7, p8.
    const Highlight& nested = plan.highlights[0];
    EXPECT_EQ(nested.startPos, (AnchorPosition{3, 0}));
    // The end offset is exclusive: a quote of three characters from offset 0 ends at 3.
    EXPECT_EQ(nested.endPos, (AnchorPosition{3, 3}));
    EXPECT_EQ(plan.highlights[1].startPos.block, 8) << "among equals the later block";
}

// A quote has to lie within one block. The first one here runs over a paragraph break, so it is
// reported in skippedQuotes and the plan goes on instead of failing.
TEST(SeedHighlightPlanner, QuoteAcrossParagraphsIsSkippedAndLaterOnesKeepTheirNumbers)
{
    const QString markdown = u"第一段结尾。\n\n第二段开头。\n\n第三段。\n"_s;
    const SeedHighlightPlan plan =
        planSeedHighlights(u"a"_s, u"hl-a"_s, markdown, kNow,
                           {entry(u"第一段结尾。第二段开头"_s), entry(u"第三段"_s, u" 想法 "_s)});
    EXPECT_EQ(plan.skippedQuotes, QStringList{u"第一段结尾。第二段开头"_s});
    ASSERT_EQ(plan.highlights.size(), 1);
    const Highlight& h = plan.highlights[0];
    // The number is the entry's place in the input, not its place in the result. The skipped first
    // entry still uses up 1, so ids stay the same whether or not earlier quotes are found.
    EXPECT_EQ(h.id, u"hl-a-2"_s);
    EXPECT_EQ(h.startPos, (AnchorPosition{2, 0}));
    EXPECT_EQ(h.type, HighlightType::Wavy);
    EXPECT_EQ(h.color, HighlightColor::Red);
    EXPECT_EQ(h.createdAt, kNow.addSecs(-24 * 3600));
    ASSERT_EQ(h.notes.size(), 1);
    EXPECT_EQ(h.notes[0].id, u"note-hl-a-2"_s);
    // The blanks around the note in the entry are trimmed off.
    EXPECT_EQ(h.notes[0].content, u"想法"_s);
    // The note is dated 25 minutes after its highlight: 24 h back for the highlight, 23 h 35 min
    // back for the note.
    EXPECT_EQ(h.notes[0].createdAt, kNow.addSecs(-(23 * 3600 + 35 * 60)));
}

TEST(SeedHighlightPlanner, EscapedCharactersAreFoundAndContextIsCutAt48)
{
    const QString padding = QString(100, u'x');
    const QString markdown = u"0123456789A & B < C\n\n"_s + padding + u"目标"_s + padding + u"\n"_s;
    const SeedHighlightPlan plan =
        planSeedHighlights(u"a"_s, u"hl-a"_s, markdown, kNow, {entry(u"A & B < C"_s), entry(u"目标"_s)});
    ASSERT_EQ(plan.highlights.size(), 2);
    EXPECT_EQ(plan.highlights[0].prefix, u"0123456789"_s);
    // Offsets count the characters a reader sees. Ten digits precede the quote, so it starts at
    // 10, and the ampersand and the less-than sign count as one character each, not as the longer
    // entities HTML would need.
    EXPECT_EQ(plan.highlights[0].startPos, (AnchorPosition{0, 10}));
    // There are 100 characters on either side of the quote, so both contexts reach the cut of 48.
    EXPECT_EQ(plan.highlights[1].prefix, QString(48, u'x'));
    EXPECT_EQ(plan.highlights[1].suffix, QString(48, u'x'));
    EXPECT_GT(plan.highlights[1].percentage, 0.0);
    EXPECT_LT(plan.highlights[1].percentage, 1.0);
}

TEST(SeedHighlightPlanner, EveryRunOfWhiteSpaceInTheContextIsOneBlank)
{
    // Ideographic spaces, a no-break space and a tab fold like ASCII blanks.
    const QString markdown = u"开头\u3000\u3000前文 \u00A0\t目标\u3000后文\n"_s;
    const SeedHighlightPlan plan = planSeedHighlights(u"a"_s, u"hl-a"_s, markdown, kNow, {entry(u"目标"_s)});
    ASSERT_EQ(plan.highlights.size(), 1);
    // The blank next to the quote is folded but not trimmed: blank, no-break space and tab become
    // the single blank that ends the prefix, and the suffix likewise begins with one.
    EXPECT_EQ(plan.highlights[0].prefix, u"开头 前文 "_s);
    EXPECT_EQ(plan.highlights[0].suffix, u" 后文"_s);
}

TEST(SeedHighlightPlanner, BadSpecsAndReferencesFail)
{
    // A value of the wrong JSON type is an error, whereas an unknown string for the type is
    // accepted and a fractional age is cut down, so 2.9 hours become 2.
    EXPECT_THROW(SeedHighlightEntry::fromJson({{"quote", "q"}, {"type", 1}}), std::invalid_argument);
    EXPECT_THROW(SeedHighlightEntry::fromJson({{"quote", "q"}, {"hoursAgo", "3"}}), std::invalid_argument);
    EXPECT_EQ(SeedHighlightEntry::fromJson({{"quote", "q"}, {"type", "odd"}, {"hoursAgo", 2.9}}).hoursAgo, 2);
}

class GuideSeedTest : public RepositoryTest {};

TEST_F(GuideSeedTest, FreshLibraryGetsTheGuideWithItsAnnotationsOnce)
{
    runTask(repository_.seedIfNeeded(&preferences_));

    const std::optional<Article> guide = runTask(repository_.byId(kGuideId));
    ASSERT_TRUE(guide.has_value());
    EXPECT_EQ(guide->source, ArticleSource::Seed);
    EXPECT_FALSE(guide->title.isEmpty());
    QFile content(*guide->contentPath);
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(content.readAll()).contains(u"Lumora"_s));

    const QList<Highlight> highlights = runTask(annotationStore_.highlightsOf(kGuideId));
    EXPECT_GE(highlights.size(), 5);
    int withThoughts = 0;
    for (const Highlight& h : highlights) {
        EXPECT_TRUE(h.id.startsWith(u"hl-lumora-guide-"_s));
        withThoughts += h.notes.isEmpty() ? 0 : 1;
    }
    EXPECT_GE(withThoughts, 3);
    const QList<ArticleNote> notes = runTask(annotationStore_.articleNotesOf(kGuideId));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].id, u"anote-lumora-guide-1"_s);
    // A quote the planner cannot place is only skipped, so this check on the log is what catches a
    // guide text edited without its quotes.
    EXPECT_TRUE(messages("ArticleRepository", "warn").empty()) << "every guide quote is located";
    EXPECT_EQ(preferences_.getBool(u"content.seed_done_v2"_s), true);

    // The second start must not bring a deleted guide back: the list stays empty and the import
    // event from the first pass remains the only one.
    runTask(repository_.deleteArticle(kGuideId));
    runTask(repository_.seedIfNeeded(&preferences_));
    EXPECT_EQ(runTask(repository_.list()).size(), 0);
    EXPECT_EQ(behaviors("seed_imported").size(), 1u);
}

TEST_F(GuideSeedTest, TheGuideNamesItselfOnceInItsCardAndItsPage)
{
    runTask(repository_.seedIfNeeded(&preferences_));
    const std::optional<Article> guide = runTask(repository_.byId(kGuideId));
    ASSERT_TRUE(guide.has_value());
    // The library card shows the excerpt: a word said twice in a row there reads as a slip.
    const QStringList words = guide->excerpt.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_NE(words[i].toStdString(), words[i - 1].toStdString()) << guide->excerpt.toStdString();
    // The reader shows the title above the body, so a first heading that the title begins with
    // says it twice.
    QFile content(*guide->contentPath);
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    const QString firstLine = QString::fromUtf8(content.readLine()).trimmed();
    if (firstLine.startsWith(u'#')) {
        // Everything after the first blank is the heading text, whatever the number of marks
        // before it.
        const QString heading = firstLine.section(u' ', 1).trimmed();
        EXPECT_FALSE(guide->title.startsWith(heading)) << firstLine.toStdString();
    }
}

TEST_F(GuideSeedTest, ASeedingCutShortIsRunWholeAtTheNextStart)
{
    // A write that fails once three highlights are in stands for a process killed at that point:
    // the same rows would be on disk.
    await(database_->open());
    RawSqlite(databasePath())
        .exec(u"CREATE TRIGGER cut_short BEFORE INSERT ON highlights WHEN (SELECT COUNT(*) FROM highlights) "
              u">= 3 "
              u"BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
    // The failed write must not escape from seedIfNeeded: runTask passes exceptions on, and one
    // here would end the test.
    runTask(repository_.seedIfNeeded(&preferences_));
    // ABORT undoes only the failing insert. That the article row and the first three highlights
    // are gone as well shows that the pass is written in one transaction.
    EXPECT_FALSE(stored(kGuideId).has_value()) << "none of the guide's rows stays behind";
    EXPECT_TRUE(runTask(annotationStore_.highlightsOf(kGuideId)).isEmpty());
    EXPECT_EQ(preferences_.getBool(u"content.seed_done_v2"_s), std::nullopt) << "the pass is not marked done";

    RawSqlite(databasePath()).exec(u"DROP TRIGGER cut_short"_s);
    // Preferences are read afresh from the same file, as at a real start, so a flag kept only in
    // memory would not go unnoticed.
    Preferences reopened(preferences_.filePath());
    runTask(repository_.seedIfNeeded(&reopened));
    const QList<Highlight> highlights = runTask(annotationStore_.highlightsOf(kGuideId));
    // These exact counts belong to the guide's content and have to change with it.
    EXPECT_EQ(highlights.size(), 7) << "every highlight of the guide";
    EXPECT_EQ(std::count_if(highlights.begin(), highlights.end(),
                            [](const Highlight& h) { return !h.notes.isEmpty(); }),
              4);
    EXPECT_EQ(runTask(annotationStore_.articleNotesOf(kGuideId)).size(), 1);
    EXPECT_EQ(reopened.getBool(u"content.seed_done_v2"_s), true);
}

TEST_F(GuideSeedTest, AnyRowEvenATombstoneKeepsTheGuideOut)
{
    insert(tombstoneRow(u"1700000000001"_s));
    runTask(repository_.seedIfNeeded(&preferences_));
    EXPECT_FALSE(runTask(repository_.byId(kGuideId)).has_value());
    EXPECT_TRUE(behaviors("seed_imported").empty());
    // The flag is set although nothing was imported, so later starts do not look again.
    EXPECT_EQ(preferences_.getBool(u"content.seed_done_v2"_s), true);
}

TEST_F(GuideSeedTest, ExistingGuideArticleWithoutHighlightsReceivesThem)
{
    // The guide's own row does not count as a foreign row here: the article is kept and only its
    // missing annotations are added.
    ArticleRow row = liveRow(kGuideId);
    insert(row);
    runTask(repository_.seedIfNeeded(&preferences_));
    EXPECT_FALSE(runTask(annotationStore_.highlightsOf(kGuideId)).isEmpty());
    EXPECT_EQ(runTask(annotationStore_.articleNotesOf(kGuideId)).size(), 1);
}

TEST_F(GuideSeedTest, GuideInTheRecycleBinGetsNothing)
{
    insert(binnedRow(kGuideId));
    runTask(repository_.seedIfNeeded(&preferences_));
    EXPECT_TRUE(behaviors("seed_highlights_imported").empty());
    // The whole row is compared, so even a changed revision or time stamp on the binned guide
    // would fail.
    EXPECT_EQ(stored(kGuideId), binnedRow(kGuideId));
}

} // namespace
