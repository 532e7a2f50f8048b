#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The reader's own line glyphs (the selection bubble, the note panel), on a 24-unit grid.
enum class ReaderGlyph { Marker, Sparkles, Speech, Share, Copy, Pencil, Bin };

void paintReaderGlyph(QPainter& painter, ReaderGlyph glyph, const QColor& color, const QRectF& box);
