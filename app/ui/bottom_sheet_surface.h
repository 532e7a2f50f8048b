#pragma once

#include <QColor>

class QWidget;

// Paints a sheet panel that stands on the bottom edge: `fill` with only its top corners rounded,
// and a hairline of `edge` along the top so the sheet stands apart from a page of its own colour.
void paintBottomSheetSurface(QWidget& panel, qreal radius, const QColor& fill, const QColor& edge);
