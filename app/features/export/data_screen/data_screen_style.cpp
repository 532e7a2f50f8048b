/*
 * Builds a framed box and a hairline divider, coloured from the theme data given at the call, so a
 * theme change needs new widgets.
 */
#include "app/features/export/data_screen/data_screen_style.h"

#include <QFrame>

using namespace Qt::StringLiterals;

QFrame* dataScreenBox(const PaperThemeData& colors)
{
    auto* box = new QFrame;
    box->setObjectName(u"dataScreenBox"_s);
    // Selecting by object name keeps child labels, which are frames too, from getting a border.
    box->setStyleSheet(
        u"QFrame#dataScreenBox { background:%1; border:1px solid %2; border-radius:12px; }"_s.arg(
            colors.surface.name(), colors.border.name()));
    return box;
}

QWidget* dataScreenDivider(const PaperThemeData& colors)
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(u"background:%1;"_s.arg(colors.border.name()));
    return line;
}
