#include "app/ui/paper_placeholder_view.h"

#include <QPalette>

PaperPlaceholderView::PaperPlaceholderView(QWidget* parent)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kWarmPaper));
    setPalette(palette);
    setAutoFillBackground(true);
}
