// The collection palette and thumbnail: the hash, the tables, the letter and the cover rules.

#include "app/features/library/collections/collection_thumbnail.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The hash multiplies by 31 and adds the next character: "abc" gives 97 * 31 * 31 + 98 * 31 + 99 =
// 96354. The expected entries fit the remainder by six: 96354 gives 0, 97 gives 1 and 708754109
// gives 5. An empty seed hashes to 0 and still gets an entry. A changed hash would give existing
// collections other colours.
TEST(CollectionPaletteTest, TheHashIsMaskedAtEveryStepAndPicksTheEntry)
{
    struct Case {
        QString seed;
        quint32 hash;
        int index;
    };
    const Case cases[] = {
        {u"abc"_s, 96354, 0},
        {u"a"_s, 97, 1},
        {QString(), 0, 0},
        // Without the mask at every step the 32-bit product would wrap to another value.
        {u"col-1700000000000"_s, 708754109, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed.toStdString());
        EXPECT_EQ(CollectionPalette::hashOf(c.seed), c.hash);
        EXPECT_EQ(CollectionPalette::indexOf(c.seed), c.index);
    }
}

// The entry depends on the seed alone, and the dark flag only picks the table, so a collection
// keeps its hue when the theme changes.
TEST(CollectionPaletteTest, LightAndDarkKeepTheHueAndSwapTheTable)
{
    const CollectionPalette light = CollectionPalette::of(false, u"col-1700000000000");
    const CollectionPalette dark = CollectionPalette::of(true, u"col-1700000000000");
    // Entry 5, olive, in both tables.
    EXPECT_EQ(light.gradient[0], QColor::fromRgba(0xFFEAF0E3));
    EXPECT_EQ(light.gradient[1], QColor::fromRgba(0xFFD9E4CE));
    EXPECT_EQ(light.ink, QColor::fromRgba(0xFF364D26));
    EXPECT_EQ(dark.gradient[0], QColor::fromRgba(0xFF26341E));
    EXPECT_EQ(dark.gradient[1], QColor::fromRgba(0xFF1C2716));
    EXPECT_EQ(dark.ink, QColor::fromRgba(0xFFD4E3C8));
    // "abc" picks entry 0 and "a" entry 1, as in the hash test, so more than one row of each table
    // pair is looked at.
    EXPECT_EQ(CollectionPalette::of(false, u"abc").ink, QColor::fromRgba(0xFF6B2D24));
    EXPECT_EQ(CollectionPalette::of(true, u"a").ink, QColor::fromRgba(0xFFCBE3DA));
}

TEST(CollectionPaletteTest, TheLetterIsTheFirstWholeCharacter)
{
    // A thumb with a skin tone: two code points in four UTF-16 units, of which the first alone is
    // half a character.
    const QString thumbsUp = u"👍🏽"_s;
    // An e followed by a combining accent; taking a single code point would lose the accent.
    const QString accented = u"e\u0301"_s;
    const struct {
        QString name;
        QString letter;
    } cases[] = {
        {thumbsUp + u"读书"_s, thumbsUp},
        {accented + u"tude"_s, accented},
        {QString(), u"合"_s},
        {u" x"_s, u" "_s},
        {u"架构精读"_s, u"架"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(collectionLetter(c.name), c.letter);
    }
}

namespace {

// Draws the widget into an image, so no look at the real screen is needed. `point` counts from the
// widget's top-left corner.
QColor pixelAt(QWidget& widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

} // namespace

TEST(CollectionThumbnailTest, ALocalCoverIsDrawnAndAnythingElseShowsThePaletteTile)
{
    TempHome home;
    const QString coverPath = home.path() + u"/cover.png"_s;
    // Twice as wide as high and of one colour, so the centre is red however the picture is fitted
    // into the square tile.
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(coverPath));

    CollectionThumbnail withCover(
        {.collectionId = u"abc"_s, .name = u"读书"_s, .coverPath = coverPath, .size = 76, .radius = 14});
    withCover.setDark(false);
    withCover.show();
    // The cover is loaded in the background, and a pixel taken earlier could still belong to the
    // palette tile.
    ASSERT_TRUE(waitFor([&] { return withCover.showsCover(); }));
    EXPECT_EQ(pixelAt(withCover, {38, 38}), QColor(Qt::red));

    // A web address, one with a single slash, a missing file, an empty path and no path at all.
    const std::optional<QString> notLoaded[] = {u"https://example.com/cover.png"_s, u"http:/x.png"_s,
                                                home.path() + u"/gone.png"_s, u""_s, std::nullopt};
    for (const std::optional<QString>& path : notLoaded) {
        SCOPED_TRACE(path.value_or(u"(none)"_s).toStdString());
        CollectionThumbnail tile(
            {.collectionId = u"abc"_s, .name = u"读书"_s, .coverPath = path, .size = 36});
        tile.setDark(false);
        tile.show();
        // Waiting matters most for the missing file: before its decoding ends, showsCover() being
        // false would prove nothing.
        ASSERT_TRUE(waitFor([&] { return !tile.decoding(); }));
        EXPECT_FALSE(tile.showsCover());
        // Near the top-left corner, inside the rounding: close to the start colour of entry 0.
        const QColor corner = pixelAt(tile, {6, 6});
        // The gradient has moved on a little from its start colour at this point, hence the
        // tolerance of 8.
        EXPECT_NEAR(corner.red(), 0xF6, 8);
        EXPECT_NEAR(corner.green(), 0xE7, 8);
        EXPECT_NEAR(corner.blue(), 0xE3, 8);
    }
}

TEST(CollectionThumbnailTest, WithoutATapItLetsClicksThrough)
{
    int taps = 0;
    CollectionThumbnail passive({.collectionId = u"a"_s, .name = u"x"_s});
    CollectionThumbnail active({.collectionId = u"a"_s, .name = u"x"_s, .onTap = [&taps] {
                                    ++taps;
                                }});
    // With this attribute the click goes to the widget beneath, so a thumbnail inside a clickable
    // row does not swallow the row's click.
    EXPECT_TRUE(passive.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(active.testAttribute(Qt::WA_TransparentForMouseEvents));
    active.show();
    QTest::mouseClick(&active, Qt::LeftButton, {}, {30, 30});
    EXPECT_EQ(taps, 1);
}
