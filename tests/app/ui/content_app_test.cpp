#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/content_app.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

TEST(ContentAppTest, RecoloursTheWholeWindowWithThePaperThemeInForce)
{
    TempHome home;
    PaperThemeController& themes = PaperThemeController::instance();
    ContentApp root;
    root.resize(400, 300);

    for (const PaperTheme theme : {PaperTheme::night, PaperTheme::sageGreen, PaperTheme::warmPaper}) {
        themes.setTheme(theme);
        const QColor page = paperThemeData(theme).page;
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), page) << paperThemeIndex(theme);
        const QImage shown = root.grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), page) << paperThemeIndex(theme);
    }
}

TEST(ContentAppTest, AThemeChangeOnScreenBlendsOverTwoHundredMilliseconds)
{
    TempHome home;
    PaperThemeController& themes = PaperThemeController::instance();
    themes.setTheme(PaperTheme::warmPaper);
    ContentApp root;
    root.resize(400, 300);
    root.show();

    themes.setTheme(PaperTheme::night);
    const auto covers = [&root] {
        return root.findChildren<QLabel*>().size();
    };
    EXPECT_EQ(covers(), 1) << "the old colours lie over the new ones while they fade";
    QTest::qWait(350);
    EXPECT_EQ(covers(), 0) << "gone once the 200 ms fade is over";
    const QImage shown = root.grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), paperThemeData(PaperTheme::night).page);
    themes.setTheme(PaperTheme::warmPaper);
}
