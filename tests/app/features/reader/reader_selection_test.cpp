// The selection layer's pure parts: where the bubble stands, which highlight carries an AI
// conversation, what storing a selection writes, and the style strip's taps.

#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// --- placement ----------------------------------------------------------------------------------

struct PlacementCase {
    // Doubles as the test's name suffix, so it has to be unique in the list and hold only letters,
    // digits and underscores, or GoogleTest rejects it.
    const char* name;
    // GoogleTest finds this through argument-dependent lookup and prints the case name in a
    // failure message instead of a dump of the struct's bytes.
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
    // The cases are filled by position, and several neighbouring fields are plain doubles.
    // Swapping two of them would still compile and silently compare the wrong numbers, so the
    // order here and in the list below must change together.
    QSizeF view;
    double topInset;
    QRectF selection;
    SelectionMenuMode mode;
    // 348 in the views of 800 and 2000, so a wider view does not widen the bubble.
    double width;
    // True only when the selection's top is strictly greater than the top inset plus 60 + 12 for
    // the quick actions, or plus 110 + 12 for the style mode. With an inset of 40 the limit is
    // 112, which is why a selection at 100 sends the bubble below.
    bool above;
    // Above, this is the selection's top less the bubble's height and a gap of 8: 300 - 60 - 8 =
    // 232. A selection at 73 would give 5, and the expected 8 shows the lower bound. Below, it is
    // the bottom plus 8, held inside the view: a selection ending at 410 in a view 200 high gives
    // 200 - 60 - 8 = 132, not 418.
    double top;
    // The bubble is centred on the selection and then kept 14 px off both sides. A selection from
    // 300 to 400 has its centre at 350, so 350 - 174 = 176. At the right edge 795 - 174 = 621 is
    // cut to 800 - 348 - 14 = 438.
    double left;
    // Measured from the bubble's left side, not the view's. The numbers fit an arrow 12 px wide:
    // 350 - 176 - 6 = 168. At the right edge 795 - 438 - 6 = 351 is cut to 348 - 12 - 16 = 320, so
    // the arrow no longer stands under the selection's centre.
    double arrowLeft;
};

class SelectionBubblePlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(SelectionBubblePlacementTest, StandsWhereTheSelectionLeavesRoom)
{
    const PlacementCase& c = GetParam();
    // The third argument is 0 in every case, so nothing here pins down what another value does.
    const SelectionBubblePlacement placement =
        placeSelectionBubble(c.view, c.topInset, 0, c.selection, c.mode);
    EXPECT_DOUBLE_EQ(placement.width, c.width);
    EXPECT_EQ(placement.above, c.above);
    EXPECT_DOUBLE_EQ(placement.top, c.top);
    EXPECT_DOUBLE_EQ(placement.left, c.left);
    EXPECT_DOUBLE_EQ(placement.arrowLeft, c.arrowLeft);
}

using Mode = SelectionMenuMode;
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionBubblePlacementTest,
    testing::Values(
        // T = 72 is not above 60 + 12: below, at the selection's bottom + 8.
        PlacementCase{"quickAt72GoesBelow",
                      {800, 600},
                      0,
                      {300, 72, 100, 20},
                      Mode::QuickActions,
                      348,
                      false,
                      100,
                      176,
                      168},
        PlacementCase{"quickAt73GoesAbove",
                      {800, 600},
                      0,
                      {300, 73, 100, 20},
                      Mode::QuickActions,
                      348,
                      true,
                      8,
                      176,
                      168},
        PlacementCase{"styleAt122GoesBelow",
                      {800, 600},
                      0,
                      {300, 122, 100, 20},
                      Mode::HighlightStyle,
                      348,
                      false,
                      150,
                      176,
                      168},
        PlacementCase{"styleAt123GoesAbove",
                      {800, 600},
                      0,
                      {300, 123, 100, 20},
                      Mode::HighlightStyle,
                      348,
                      true,
                      8,
                      176,
                      168},
        // The top inset counts against the room above.
        PlacementCase{"topInsetPushesBelow",
                      {800, 600},
                      40,
                      {300, 100, 100, 20},
                      Mode::QuickActions,
                      348,
                      false,
                      128,
                      176,
                      168},
        // At the left edge the bubble keeps 14 px off it and the arrow 16 px inside the bubble.
        PlacementCase{
            "leftEdge", {800, 600}, 0, {0, 300, 10, 20}, Mode::QuickActions, 348, true, 232, 14, 16},
        PlacementCase{
            "rightEdge", {800, 600}, 0, {790, 300, 10, 20}, Mode::QuickActions, 348, true, 232, 438, 320},
        // Narrow views still get 220; near the bottom the bubble stays inside the view.
        PlacementCase{
            "narrowView", {200, 600}, 0, {50, 20, 100, 20}, Mode::QuickActions, 220, false, 48, 14, 80},
        PlacementCase{
            "wideView", {2000, 600}, 0, {900, 300, 200, 20}, Mode::QuickActions, 348, true, 232, 826, 168},
        PlacementCase{"bottomOfTheView",
                      {800, 200},
                      0,
                      {300, 10, 100, 400},
                      Mode::QuickActions,
                      348,
                      false,
                      132,
                      176,
                      168}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// --- anchors for AI conversations --------------------------------------------------------------

namespace {

// The last argument defaults to the source text, so a highlight made on the translation has to say
// so. A start of {-1, 0} stands for a highlight without a position.
Highlight storedAt(const QString& id, AnchorPosition start, AnchorPosition end,
                   HighlightAnchorLang lang = HighlightAnchorLang::Orig)
{
    Highlight highlight;
    highlight.id = id;
    highlight.startPos = start;
    highlight.endPos = end;
    highlight.anchorLang = lang;
    return highlight;
}

// The highlight id stays unset, which makes this a new selection. Tests that want one standing for
// a stored highlight set the id themselves.
SelectionData selectionAt(AnchorPosition start, AnchorPosition end)
{
    SelectionData selection;
    selection.text = u"一段话"_s;
    selection.startPos = start;
    selection.endPos = end;
    return selection;
}

} // namespace

TEST(SelectionAnchorTest, APassageSharesAThreadOnlyWithAHighlightOfTheSamePlaceInTheTextShown)
{
    // One highlight on the translation, one on the source and one without a position, each at a
    // different place, so that a wrong match shows up as a wrong id or an unexpected result.
    const QList<Highlight> highlights = {
        storedAt(u"hl-zh"_s, {2, 0}, {2, 8}, HighlightAnchorLang::Zh),
        storedAt(u"hl-orig"_s, {3, 1}, {3, 9}),
        storedAt(u"hl-nopos"_s, {-1, 0}, {-1, 0}),
    };
    // The same place on the source.
    EXPECT_EQ(findAnchorForSelection(highlights, selectionAt({3, 1}, {3, 9}), false)->id, u"hl-orig"_s);
    // Equal numbers, but the highlight was made on the translation while the source is shown.
    EXPECT_FALSE(findAnchorForSelection(highlights, selectionAt({2, 0}, {2, 8}), false));
    EXPECT_EQ(findAnchorForSelection(highlights, selectionAt({2, 0}, {2, 8}), true)->id, u"hl-zh"_s);
    // Two passages without positions are not the same passage.
    EXPECT_FALSE(findAnchorForSelection(highlights, selectionAt({-1, 0}, {-1, 0}), false));
    // A selection standing for a highlight takes that one, wherever it is.
    SelectionData stored = selectionAt({9, 9}, {9, 10});
    // The positions {9, 9} to {9, 10} match no highlight in the list, so only the id can lead to
    // the result.
    stored.highlightId = u"hl-nopos"_s;
    EXPECT_EQ(findAnchorForSelection(highlights, stored, false)->id, u"hl-nopos"_s);
}

TEST(SelectionHighlightTest, ARestyleKeepsWhatTheHighlightCarriesAndANewOneTakesTheTextShown)
{
    const QDateTime created(QDate(2026, 1, 1), QTime(9, 0));
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0));
    // Made on the translation, while the stamp below says the source is showing. The restyled
    // highlight must stay Zh, because its positions count in the text it was made on.
    Highlight existing = storedAt(u"hl-1"_s, {1, 0}, {1, 4}, HighlightAnchorLang::Zh);
    existing.createdAt = created;
    // The prefix is set on the stored highlight only and the suffix on the selection only. Both
    // appear in the result, so context from the two sides is combined and neither simply replaces
    // the other.
    existing.prefix = u"前文"_s;
    existing.origin = HighlightOrigin::Query;
    existing.notes = {HighlightNote{.id = u"note-1"_s, .content = u"想一想"_s, .createdAt = created}};
    existing.aiThreads = {AiThread{.id = u"ait-1"_s, .createdAt = created}};
    SelectionData selection = selectionAt({1, 0}, {1, 4});
    selection.highlightId = u"hl-1"_s;
    selection.suffix = u"后文"_s;
    // The new id is passed on a restyle too. The result must still be hl-1, or the notes and
    // threads would end up under a second highlight.
    const HighlightStamp stamp{
        .articleId = u"a1"_s, .newId = u"hl-9"_s, .percentage = 0.4, .now = now, .showingTranslation = false};

    const Highlight restyled =
        highlightFromSelection(selection, existing, HighlightType::Wavy, HighlightColor::Blue, stamp);
    EXPECT_EQ(restyled.id, u"hl-1"_s);
    EXPECT_EQ(restyled.createdAt, created);
    EXPECT_EQ(restyled.updatedAt, now);
    EXPECT_EQ(restyled.notes.size(), 1);
    EXPECT_EQ(restyled.aiThreads.size(), 1);
    EXPECT_EQ(restyled.anchorLang, HighlightAnchorLang::Zh);
    // The one carried field that changes: a highlight that began as Query becomes Manual once the
    // user styles it.
    EXPECT_EQ(restyled.origin, HighlightOrigin::Manual);
    EXPECT_EQ(restyled.prefix, u"前文"_s);
    EXPECT_EQ(restyled.suffix, u"后文"_s);
    EXPECT_EQ(restyled.type, HighlightType::Wavy);
    EXPECT_EQ(restyled.color, HighlightColor::Blue);

    // Only the text shown differs from the first stamp, so the Zh expected below can come from
    // nowhere else.
    HighlightStamp onChinese = stamp;
    onChinese.showingTranslation = true;
    const Highlight fresh = highlightFromSelection(selectionAt({1, 0}, {1, 4}), std::nullopt,
                                                   HighlightType::Straight, HighlightColor::Red, onChinese);
    EXPECT_EQ(fresh.id, u"hl-9"_s);
    EXPECT_EQ(fresh.anchorLang, HighlightAnchorLang::Zh);
    EXPECT_EQ(fresh.createdAt, now);
    // A highlight that was never restyled has no update time; the first half sets it to the
    // stamp's time.
    EXPECT_FALSE(fresh.updatedAt);
    EXPECT_DOUBLE_EQ(fresh.percentage, 0.4);
}

// Goes through all four combinations of notes and threads: neither, threads only, both, notes
// only. With both, the message names the thoughts before the AI part.
TEST(SelectionHighlightTest, TheDeletionMessageNamesWhatWentWithTheHighlight)
{
    Highlight highlight;
    EXPECT_EQ(deletedHighlightMessage(highlight), u"已删除划线"_s);
    highlight.aiThreads = {AiThread{.id = u"ait-1"_s}};
    EXPECT_EQ(deletedHighlightMessage(highlight), u"已删除划线及释义"_s);
    highlight.notes = {HighlightNote{.id = u"note-1"_s, .content = u"好"_s}};
    EXPECT_EQ(deletedHighlightMessage(highlight), u"已删除划线及想法与释义"_s);
    highlight.aiThreads.clear();
    EXPECT_EQ(deletedHighlightMessage(highlight), u"已删除划线及想法"_s);
}

TEST(SelectionHighlightTest, ASharedHighlightLeavesOutBlankThoughts)
{
    Highlight highlight;
    highlight.quote = u"慢一点读"_s;
    // Blankness is judged on the trimmed text, but the thought is written as stored: the expected
    // string keeps the space after the second one.
    highlight.notes = {HighlightNote{.content = u"  "_s}, HighlightNote{.content = u"有道理 "_s}};
    EXPECT_EQ(highlightShareText(highlight, u"慢读"_s), u"慢一点读 ——《慢读》\n想法：有道理 "_s);
    // With no thought left, the heading and the line break before it must go as well.
    highlight.notes = {HighlightNote{.content = u"\n"_s}};
    EXPECT_EQ(highlightShareText(highlight, u"慢读"_s), u"慢一点读 ——《慢读》"_s);
}

// --- the style strip ------------------------------------------------------------------------------

TEST(HighlightStyleStripTest, EveryTapIsReportedAlsoOfWhatIsSelected)
{
    HighlightStyleStrip strip(HighlightType::Straight, HighlightColor::Red, Qt::white);
    // The clicks and the x positions below depend on a laid-out strip, so it gets its preferred
    // size before it is shown.
    strip.resize(strip.sizeHint());
    strip.show();
    // Both spies have to exist before the first click, since they record only what is emitted
    // afterwards.
    QSignalSpy types(&strip, &HighlightStyleStrip::typeSelected);
    QSignalSpy colors(&strip, &HighlightStyleStrip::colorSelected);

    // Straight is already selected, yet the tap must be reported like the tap on Wavy, which gives
    // two type signals in all.
    QTest::mouseClick(strip.typeButton(HighlightType::Straight), Qt::LeftButton);
    QTest::mouseClick(strip.typeButton(HighlightType::Wavy), Qt::LeftButton);
    QTest::mouseClick(strip.colorDot(HighlightColor::Yellow), Qt::LeftButton);
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0][0].value<HighlightType>(), HighlightType::Straight);
    EXPECT_EQ(types[1][0].value<HighlightType>(), HighlightType::Wavy);
    ASSERT_EQ(colors.size(), 1);
    EXPECT_EQ(colors[0][0].value<HighlightColor>(), HighlightColor::Yellow);
    // The strip reports; its owner decides what is selected.
    EXPECT_EQ(strip.selectedType(), HighlightType::Straight);

    // The cells lie side by side: types, then the five dots evenly spread.
    const int dotsStart = strip.colorDot(HighlightColor::Red)->x();
    // QRect::right() is the last column inside the button, so a dot starting right beside it still
    // passes.
    EXPECT_GT(dotsStart, strip.typeButton(HighlightType::Wavy)->geometry().right());
    const int step = strip.colorDot(HighlightColor::Purple)->x() - dotsStart;
    EXPECT_GT(step, 0);
    // Integer positions may round the spacing up or down, hence the tolerance of one pixel.
    EXPECT_NEAR(strip.colorDot(HighlightColor::Yellow)->x() - strip.colorDot(HighlightColor::Green)->x(),
                step, 1);
}
