#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/content_app.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QImage>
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
