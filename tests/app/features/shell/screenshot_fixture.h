#pragma once

#include "app/core/theme/app_theme.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

// Pictures of a screen for a person to look at, in warm paper and night: taken only when
// LUMORA_SCREENSHOT_DIR names a folder. `Base` is the screen's fixture; it owns `window_` and
// `theme_`.
template <typename Base>
class ScreenshotFixture : public Base {
protected:
    void SetUp() override
    {
        if (!shots_.wanted())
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
    // Waits for what the screen still loads, then saves the window as `<name>_warm.png` or
    // `<name>_night.png`.
    void shoot(const QString& name)
    {
        settle();
        shots_.ofWidget(this->window_, name + (night_ ? QStringLiteral("_night") : QStringLiteral("_warm")));
    }
    // What the screen must finish before a picture of it is taken.
    virtual void settle() {}

private:
    Screenshots shots_{std::chrono::milliseconds(400)};
    bool night_ = false;
    QPalette palette_;
    QString styleSheet_;
};
