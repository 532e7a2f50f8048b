#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Marks of the collections tab that the shared line icons lack, on the same 24-unit grid.
enum class CollectionGlyph {
    CardList,     // the digest style: stacked cards
    Grid,         // the grid style: four tiles
    FolderOpen,   // the empty view
    FolderStar,   // a palette cover's centre
    CheckCircle,  // "已读完"
    Check,        // the chosen view style
    Edit,         // "编辑合集信息"
    PhotoLibrary, // "设置合集封面"
};

void paintCollectionGlyph(QPainter& painter, CollectionGlyph glyph, const QRectF& box, const QColor& color);
QPixmap collectionGlyphPixmap(CollectionGlyph glyph, const QColor& color, int size);
QIcon collectionGlyphIcon(CollectionGlyph glyph, const QColor& color, int size);
