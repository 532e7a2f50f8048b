#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The line icons of the reader's bar, drawn in one stroke colour so they follow the skin.
enum class ReaderIcon {
    back,          // a chevron pointing left
    sidebarExpand, // a panel with its left column open, an arrow out
    sidebarCollapse,
    find,       // a magnifier
    typography, // "Aa"
    inspector,  // a panel with its right column marked
    more        // three dots
};

// Paints `icon` centred in `box` (drawn for 20 × 20 and scaled).
void paintReaderIcon(QPainter& painter, ReaderIcon icon, const QRectF& box, const QColor& color);
