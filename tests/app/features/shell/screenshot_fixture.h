#pragma once

#include "app/core/theme/app_theme.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

// Pictures of a screen for a person to look at, in warm paper and night: taken only when
// LUMORA_SCREENSHOT_DIR names a folder. `Base` is the screen's fixture; it owns `window_` and
// `theme_`.
template <typename Base>
class ScreenshotFixture : public Base {
protected:
    void SetUp() override
    {
        if (folder_.isEmpty())
            GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
        palette_ = QApplication::palette();
        styleSheet_ = qApp->styleSheet();
    }
    void TearDown() override
    {
        QApplication::setPalette(palette_);
        qApp->setStyleSheet(styleSheet_);
    }
    void themed(bool night)
    {
        night_ = night;
        this->theme_.setTheme(night ? PaperTheme::night : PaperTheme::warmPaper);
        // As the app's root does on every theme change.
        AppTheme::forPaperTheme(this->theme_.current()).applyTo(*qApp);
    }
    // Waits for what the screen still loads, lets late paints land, then saves the window as
    // `<name>_warm.png` or `<name>_night.png`.
    void shoot(const QString& name)
    {
        using namespace Qt::StringLiterals;
        settle();
        bool settled = false;
        QTimer::singleShot(400, qApp, [&settled] { settled = true; });
        waitFor([&] { return settled; });
        const QString file = folder_ + u'/' + name + u'_' + (night_ ? u"night"_s : u"warm"_s) + u".png"_s;
        EXPECT_TRUE(this->window_.grab().save(file)) << file.toStdString();
    }
    // What the screen must finish before a picture of it is taken.
    virtual void settle() {}

private:
    QString folder_ = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    bool night_ = false;
    QPalette palette_;
    QString styleSheet_;
};
