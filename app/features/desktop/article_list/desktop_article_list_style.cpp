#include "app/features/desktop/article_list/desktop_article_list_style.h"

#include "app/core/theme/app_theme.h"

#include <QGuiApplication>
#include <QScreen>

namespace desktop_list_style {

QFont font(double pixelSize, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    // QFont takes whole pixel sizes only; a point size at the screen's logical resolution keeps
    // the half pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace desktop_list_style
