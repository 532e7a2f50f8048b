#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The line icons of the account screens, drawn with the painter so no icon set is needed.
enum class VaskGlyph {
    Document,
    Shield,
    OpenInNew,
    Mail,
    Lock,
    Person,
    Badge,
    Eye,
    EyeOff,
    Back,
    Server,
    Cloud,
    CloudSync,
    Check,
    Alert,
    Chevron,
    Key,
    Link,
    Gift,
    Megaphone,
};

// Draws `glyph` in `color`, centred in `box` (about 20 px square reads best).
void drawVaskGlyph(QPainter& painter, VaskGlyph glyph, const QRectF& box, const QColor& color);
