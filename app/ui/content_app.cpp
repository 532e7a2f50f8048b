/*
 * Hosts the app shell edge to edge and puts the current paper theme on the whole application, at
 * start and on each change. A change runs in a fixed order: picture the old look, apply the new
 * theme, then fade the picture out on top.
 */
#include "app/ui/content_app.h"

#include "account/src/utils/detached_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/shell/app_shell.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kThemeChangeMs = 200;

// Lays a picture of the old colours over the root and fades it out, so a theme change blends
// instead of flashing.
void crossFadeFrom(QWidget* root, const QPixmap& before)
{
    // The cover owns both the effect and the animation, so its deleteLater at the end of the fade
    // frees all three. It lies outside the layout and lets mouse events through, which keeps the
    // page usable during the fade.
    auto* cover = new QLabel(root);
    cover->setPixmap(before);
    cover->setGeometry(root->rect());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* opacity = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();

    auto* fade = new QPropertyAnimation(opacity, "opacity", cover);
    fade->setDuration(kThemeChangeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

} // namespace

ContentApp::ContentApp(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AppShellSeams seams;
    // The phone layout reads an article over the whole window.
    seams.openArticleReader = [](QWidget* context, const Article& article) {
        startDetached(openArticleReader(context, article), QStringLiteral("Reader"));
    };
    layout->addWidget(new AppShell({}, std::move(seams), this));

    applyCurrentTheme();
    connect(&PaperThemeController::instance(), &Notifier::changed, this, &ContentApp::applyCurrentTheme);
}

void ContentApp::applyCurrentTheme()
{
    // The call from the constructor finds the widget still hidden, so the first theme is applied
    // without a fade.
    const bool blend = isVisible() && !size().isEmpty();
    // This has to come before applyTo, or the picture would already show the new colours.
    const QPixmap before = blend ? grab() : QPixmap();
    AppTheme::forPaperTheme(PaperThemeController::instance().current()).applyTo(*qApp);
    if (blend)
        crossFadeFrom(this, before);
}
