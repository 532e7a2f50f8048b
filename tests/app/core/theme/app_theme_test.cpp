/*
 * Checks that a theme's roles, its palette and its style sheet agree with the paper data they come
 * from, and that applying a theme recolours real widgets. The first two tests compare values only.
 * The other two build a window, apply several themes in turn to the whole application, and read
 * back palettes and single pixels of the rendered widgets. Because the application's style sheet,
 * palette and font are global state, the tests run in a fixture that saves the palette and font
 * and puts all three back.
 */
#include "app/core/theme/app_theme.h"
#include "tests/support/qt_printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Renders the widget into an image and reads one pixel, with the point in the widget's own
// coordinates. The result carries full alpha for an opaque pixel, which is why callers compare it
// with rgba() of a role.
QRgb pixelAt(QWidget* widget, QPoint point)
{
    return widget->grab().toImage().pixel(point);
}

// Restores the application's look after each test.
class AppThemeTest : public testing::Test {
protected:
    // Runs even when a fatal assertion ends the test early, so a theme from one test can't colour
    // the next. The style sheet is cleared outright, while palette and font return to the saved
    // values.
    ~AppThemeTest() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }

    // Read while the fixture is being constructed, before the test body can apply a theme.
    QPalette palette_ = QApplication::palette();
    QFont font_ = QApplication::font();
};

// One row of the builder test: the theme as built, and the role values that depend on whether it
// ends up dark. The accent and surface are not listed, because the test looks them up in the paper
// data.
struct BuilderCase {
    const char* name;
    AppTheme theme;
    bool dark;
    // Alpha of the primary container as a fraction from 0 to 1; its colour is the paper's accent.
    double containerOpacity;
    QRgb onPrimaryContainer;
    QRgb error;
};

} // namespace

TEST_F(AppThemeTest, TheBuilderDerivesTheSchemeFromBrightnessAndTheme)
{
    const BuilderCase cases[] = {
        {"light warm paper", AppTheme::light(PaperTheme::warmPaper), false, 0.12, 0xFFC33E2B, 0xFFD5484A},
        {"light sage", AppTheme::light(PaperTheme::sageGreen), false, 0.12, 0xFF2E6B4A, 0xFFD5484A},
        {"dark night", AppTheme::dark(PaperTheme::night), true, 0.25, 0xFFFFFFFF, 0xFFFF9C90},
        // Night is dark whatever brightness is asked for.
        {"light night", AppTheme::light(PaperTheme::night), true, 0.25, 0xFFFFFFFF, 0xFFFF9C90},
        {"dark pure white", AppTheme::dark(PaperTheme::pureWhite), true, 0.25, 0xFFFFFFFF, 0xFFFF9C90},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AppThemeRoles& roles = c.theme.roles();
        // Looked up through the built theme, so the dark pure white row is checked against the
        // pure white paper's own accent and surface.
        const PaperThemeData& paper = paperThemeData(c.theme.paperTheme());
        EXPECT_EQ(roles.dark, c.dark);
        EXPECT_EQ(roles.accent, paper.accent);
        EXPECT_EQ(roles.surface, paper.surface);
        // rgb() leaves the alpha out, so the hue is compared here and the opacity on the next
        // line.
        EXPECT_EQ(roles.primaryContainer.rgb(), paper.accent.rgb());
        // The tolerance leaves room for rounding of the stored alpha: 0.12 kept in eight bits
        // would be 31/255, about 0.1216, which still passes.
        EXPECT_NEAR(roles.primaryContainer.alphaF(), c.containerOpacity, 0.005);
        EXPECT_EQ(roles.onPrimaryContainer.rgba(), c.onPrimaryContainer);
        EXPECT_EQ(roles.error.rgba(), c.error);
    }
    EXPECT_FALSE(AppTheme::forPaperTheme(PaperTheme::warmPaper).roles().dark);
    EXPECT_TRUE(AppTheme::forPaperTheme(PaperTheme::night).roles().dark);
}

TEST_F(AppThemeTest, ThePaletteCarriesThePaperRolesOfEveryTheme)
{
    for (const PaperTheme theme : kPaperThemes) {
        const PaperThemeData& paper = paperThemeData(theme);
        SCOPED_TRACE(paper.label.toStdString());
        const QPalette palette = AppTheme::forPaperTheme(theme).palette();
        EXPECT_EQ(palette.color(QPalette::Window), paper.page);
        EXPECT_EQ(palette.color(QPalette::WindowText), paper.text);
        EXPECT_EQ(palette.color(QPalette::Base), paper.surface);
        EXPECT_EQ(palette.color(QPalette::AlternateBase), paper.panel);
        EXPECT_EQ(palette.color(QPalette::Mid), paper.border);
        EXPECT_EQ(palette.color(QPalette::Highlight), paper.accent);
        EXPECT_EQ(palette.color(QPalette::PlaceholderText), paper.muted);
        // Disabled text has a colour group of its own, so it is asked for explicitly; it shares
        // the muted colour with placeholder text.
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), paper.muted);
        // Every colour name in the sheet was filled in.
        EXPECT_FALSE(AppTheme::forPaperTheme(theme).styleSheet().contains(u'@'));
    }
}

TEST_F(AppThemeTest, ApplyingAThemeRecoloursTheWidgetsOfAWindow)
{
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(u"标题"_s);
    auto* hint = new QLabel(u"说明文字"_s);
    AppTheme::setRole(hint, WidgetRole::muted);
    auto* panel = new QWidget;
    // Has the style paint this plain widget's background, which the centre pixel is read from
    // below.
    panel->setAttribute(Qt::WA_StyledBackground);
    // The panel has no content to give it a height, so this guarantees an area whose centre can be
    // sampled.
    panel->setMinimumHeight(40);
    AppTheme::setRole(panel, WidgetRole::panel);
    auto* remove = new QPushButton(u"删除"_s);
    AppTheme::setRole(remove, WidgetRole::destructiveButton);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(panel);
    layout->addWidget(remove);
    // Shown before any theme is applied, so the loop proves that live widgets are recoloured, not
    // just newly made ones.
    window.show();

    // The dark theme sits between two light ones, so a colour left over from the previous round
    // would show up in either direction.
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night, PaperTheme::sageGreen}) {
        const AppTheme applied = AppTheme::forPaperTheme(theme);
        SCOPED_TRACE(paperThemeData(theme).label.toStdString());
        applied.applyTo(*qApp);

        const AppThemeRoles& roles = applied.roles();
        EXPECT_EQ(window.palette().color(QPalette::Window), roles.page);
        // Asks for the palette role the label really draws its text with, so the check follows the
        // label if that role changes.
        EXPECT_EQ(title->palette().color(title->foregroundRole()), roles.text);
        EXPECT_EQ(hint->palette().color(hint->foregroundRole()), roles.muted);
        // Two pixels in from the corner lies in the layout's margin, where no child covers the
        // window's own background.
        EXPECT_EQ(pixelAt(&window, QPoint(2, 2)), roles.page.rgba());
        EXPECT_EQ(pixelAt(panel, panel->rect().center()), roles.panel.rgba());
        // Halfway across and close to the top edge, so the sample hits the button's fill above its
        // caption.
        EXPECT_EQ(pixelAt(remove, QPoint(remove->width() / 2, 2)), roles.error.rgba());
        // QFontInfo reports the font that was actually matched, not the one requested, so this
        // fails on a machine where that family is not installed.
        EXPECT_EQ(QFontInfo(title->font()).family(), u"Noto Sans CJK SC"_s);
    }
}

// Qt's own controls wear the paper too: a text field's menu, a scroll bar, a ticked check box, a
// combo box, each in the light and the dark theme.
TEST_F(AppThemeTest, MenusScrollBarsCheckBoxesAndComboBoxesFollowTheTheme)
{
    QWidget window;
    window.resize(300, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(u"文字"_s);
    auto* box = new QCheckBox(u"记住"_s);
    box->setChecked(true);
    auto* choice = new QComboBox;
    choice->addItems({u"一"_s, u"二"_s});
    auto* list = new QListWidget;
    // Sixty rows are far taller than the 300 pixel window, which makes the list show the scroll
    // bar sampled below.
    for (int i = 0; i < 60; ++i)
        list->addItem(QString::number(i));
    layout->addWidget(field);
    layout->addWidget(box);
    layout->addWidget(choice);
    layout->addWidget(list);
    window.show();

    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        const AppTheme applied = AppTheme::forPaperTheme(theme);
        SCOPED_TRACE(paperThemeData(theme).label.toStdString());
        applied.applyTo(*qApp);
        const AppThemeRoles& roles = applied.roles();

        // The caller owns this menu. A fresh one is made after the theme is applied, and it is
        // deleted at the end of the round.
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        // The menu is never shown, so the polishing and sizing that showing would trigger are done
        // by hand before it is rendered.
        menu->ensurePolished();
        menu->resize(menu->sizeHint());
        const QImage shown = menu->grab().toImage();
        EXPECT_EQ(shown.pixel(shown.width() / 2, 2), roles.surface.rgba()) << "the menu's own background";
        EXPECT_EQ(menu->palette().color(QPalette::Text), roles.text);

        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const QImage track = bar->grab().toImage();
        // The list has not been scrolled, so the handle starts at the top of the bar and covers
        // this point.
        EXPECT_EQ(track.pixel(track.width() / 2, 4), roles.border.rgba()) << "the handle at the top";

        // The indicator's fill, beside its tick.
        const QImage ticked = box->grab().toImage();
        EXPECT_EQ(ticked.pixel(3, box->height() / 2 - 4), roles.accent.rgba());

        const QImage combo = choice->grab().toImage();
        // Three pixels above the lower edge is inside the box but below its text.
        EXPECT_EQ(combo.pixel(combo.width() / 2, combo.height() - 3), roles.panel.rgba());
    }
}
