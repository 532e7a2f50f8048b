#pragma once

#include "account/src/ui/vask_glyphs.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The line icons of the about and feedback screens beyond the sheet kit's own.
enum class AboutGlyph {
    Share,
    Update,
    Book,
    History,
    Document,
    Shield,
    PersonRemove,
    Chevron,
    ChevronDown,
    OpenInNew,
    Chat,
    Forum,
    Check,
    Warning,
    Download,
    Apps,
    QrCode,
    Lock,
    Refresh,
};

// Draws `glyph` in `color` centred in `box` (about 20 px square reads best).
void drawAboutGlyph(QPainter& painter, AboutGlyph glyph, const QRectF& box, const QColor& color);
// `glyph` as an icon of `size` px for a sheet's title or a button.
QIcon aboutGlyphIcon(AboutGlyph glyph, const QColor& color, int size = 22);
