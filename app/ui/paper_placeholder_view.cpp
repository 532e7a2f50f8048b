#include "app/ui/paper_placeholder_view.h"

#include "app/core/theme/app_theme.h"

PaperPlaceholderView::PaperPlaceholderView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    AppTheme::setRole(this, WidgetRole::page);
}
