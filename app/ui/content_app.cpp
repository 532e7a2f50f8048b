#include "app/ui/content_app.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/paper_placeholder_view.h"

#include <QApplication>
#include <QVBoxLayout>

ContentApp::ContentApp(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaperPlaceholderView(this));

    applyCurrentTheme();
    connect(&PaperThemeController::instance(), &Notifier::changed, this, &ContentApp::applyCurrentTheme);
}

void ContentApp::applyCurrentTheme()
{
    AppTheme::forPaperTheme(PaperThemeController::instance().current()).applyTo(*qApp);
}
