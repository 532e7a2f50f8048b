/*
 * Checks a row of theme tiles against the controller it is built on. A click or the Space key on a
 * tile sets the controller's theme, which is also stored in the preferences, and a theme set on
 * the controller moves the mark to the matching tile. Each fixture member is built from the one
 * before it, so their order of declaration matters, and the preferences file lies in a temporary
 * home.
 */
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/paper_theme_swatches.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PaperThemeSwatchesTest : public testing::Test {
protected:
    PaperThemeSwatchesTest()
    {
        // At 480 px, four tiles of 120 px fill the row with nothing left over for gaps.
        row_.resize(480, row_.sizeHint().height());
        row_.show();
    }

    // Collects every tile that claims to be current, so comparing with a one-element list fails
    // for two marked tiles as well as for none.
    QList<PaperTheme> currentTiles() const
    {
        QList<PaperTheme> current;
        for (const PaperTheme theme : kPaperThemes) {
            if (row_.swatch(theme)->isCurrent())
                current.append(theme);
        }
        return current;
    }

    TempHome home_;
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    PaperThemeController controller_{preferences_};
    PaperThemePickerRow row_{controller_};
};

} // namespace

TEST_F(PaperThemeSwatchesTest, FourEqualTilesInIndexOrderMarkTheThemeInForce)
{
    int previousRight = -1;
    for (const PaperTheme theme : kPaperThemes) {
        PaperThemeSwatch* swatch = row_.swatch(theme);
        EXPECT_EQ(swatch->theme(), theme);
        EXPECT_EQ(swatch->width(), 120);
        // QRect::right() is x + width - 1: a tile at 0 ends at 119, so the next may start at 120
        // but not overlap. The initial -1 lets the first tile start at 0.
        EXPECT_GT(swatch->x(), previousRight);
        previousRight = swatch->geometry().right();
    }
    EXPECT_EQ(currentTiles(), QList<PaperTheme>{PaperTheme::warmPaper});

    controller_.toggleNightMode();
    EXPECT_EQ(currentTiles(), QList<PaperTheme>{PaperTheme::night});
}

TEST_F(PaperThemeSwatchesTest, ATapPicksTheThemeAndATapOnTheCurrentOneChangesNothing)
{
    QSignalSpy notified(&controller_, &Notifier::changed);

    QTest::mouseClick(row_.swatch(PaperTheme::sageGreen), Qt::LeftButton);
    EXPECT_EQ(controller_.current(), PaperTheme::sageGreen);
    EXPECT_EQ(preferences_.getInt(PaperThemeController::kThemeIndexKey), 2);
    EXPECT_EQ(currentTiles(), QList<PaperTheme>{PaperTheme::sageGreen});

    QTest::mouseClick(row_.swatch(PaperTheme::sageGreen), Qt::LeftButton);
    // The spy has seen both clicks, so the second one must not have sent a signal.
    EXPECT_EQ(notified.count(), 1);

    row_.swatch(PaperTheme::night)->setFocus();
    QTest::keyClick(row_.swatch(PaperTheme::night), Qt::Key_Space);
    EXPECT_EQ(controller_.current(), PaperTheme::night);
}

TEST_F(PaperThemeSwatchesTest, EachTileIsPaintedInItsOwnThemeWithTheCurrentOneOutlinedInAccent)
{
    // Puts one tile in the accent branch below and leaves the others in the border branch.
    controller_.setTheme(PaperTheme::pureWhite);
    for (const PaperTheme theme : kPaperThemes) {
        const PaperThemeData& data = paperThemeData(theme);
        SCOPED_TRACE(data.label.toStdString());
        PaperThemeSwatch* swatch = row_.swatch(theme);
        const QImage image = swatch->grab().toImage();
        // In an image 120 px wide, the dot is sampled at x = 53, 12 rows above this middle row.
        const int middle = image.height() / 2;
        // Inside the tile, left of the dot and the label.
        EXPECT_EQ(image.pixel(16, middle), data.page.rgba());
        // The outline at the tile's left edge (4 px margin).
        const QColor outline = swatch->isCurrent() ? data.accent : data.border;
        EXPECT_EQ(image.pixel(4, middle), outline.rgba());
        // The dot in the accent colour, above the centre.
        EXPECT_EQ(image.pixel(image.width() / 2 - 7, middle - 12), data.accent.rgba());
    }
}
